/*
 * Checks how prompts to the user get their answers: from a responder function, from a script file
 * named by an environment variable, or from a real dialog when neither is set. The fixture owns a
 * temporary folder for scripts and logs and clears the process-wide settings after each test. Ask
 * turns one prompt into a word or path that tests compare, while LogLines reads back what the
 * prompts logged. Tests that expect no dialog hold a NoWindowGuard, and tests of real boxes queue
 * a timer first, because showing a box blocks until it is answered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <random>
#include <thread>

#include "platform/prompt_script.h"
#include "platform/user_prompts.h"

namespace {

using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptKind;
using platform::PromptReply;
using platform::PromptRequest;

// Google Test builds a new fixture for each test, so the folder starts empty and the script count
// starts at zero. The responder and the environment variables belong to the process instead and
// would carry over into the next test.
class UserPrompts : public ::testing::Test {
  protected:
    // Responders set by the tests may capture locals of the test body by reference. Those locals
    // are gone by now, so the responder has to be dropped before another prompt could call it.
    void TearDown() override {
        platform::SetPromptResponder(nullptr);
        qunsetenv(platform::kPromptScriptVariable);
        qunsetenv(platform::kPromptLogVariable);
    }

    QString File(const QString& name) const { return dir_.filePath(name); }

    // The file object closes at the end of the scope, which flushes the bytes, so the next prompt
    // sees them. A failed ASSERT here leaves just this helper; the calling test goes on.
    void WriteFile(const QString& path, const QByteArray& bytes, bool append = false) {
        QFile file(path);
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Names a fresh script (and so starts its count at its first line).
    void UseScript(const QByteArray& bytes) {
        // The count is raised before use, so the first script is script1.txt and no path repeats
        // within a test.
        QString path = File(QString("script%1.txt").arg(++scripts_));
        WriteFile(path, bytes);
        qputenv(platform::kPromptScriptVariable, path.toUtf8());
    }

    // A log that cannot be opened counts as having no lines. Splitting "a\nb\n" gives "a", "b" and
    // an empty tail; dropping the tail leaves two lines. An empty file splits into one empty piece
    // and so ends as an empty list.
    QStringList LogLines() const {
        QFile file(File("log.txt"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QString text = QString::fromUtf8(file.readAll());
        // Without a newline at the end, the piece dropped below would be a real, half-written log
        // line, so that case must fail here.
        EXPECT_TRUE(text.isEmpty() || text.endsWith('\n'));
        QStringList lines = text.split('\n');
        lines.removeLast();
        return lines;
    }

    QTemporaryDir dir_;
    int scripts_ = 0;
};

// Asks one prompt of a kind and gives its answer as the log writes it.
QString Ask(PromptKind kind, PromptButtons buttons = PromptButtons::Ok) {
    // The request serves just AnswerWord, which turns a box's numeric answer into its word. The
    // other kinds return the bare path, without the "path " that the log puts before it, and an
    // empty string when cancelled.
    PromptRequest request;
    request.kind = kind;
    request.buttons = buttons;
    switch (kind) {
        case PromptKind::MessageBox: {
            PromptReply reply;
            reply.answer = platform::ShowMessageBox(nullptr, "text", "caption", buttons);
            return platform::AnswerWord(request, reply);
        }
        case PromptKind::OpenFile:
            return platform::AskOpenFileName(nullptr, "caption", "", "*.qbv");
        case PromptKind::SaveFile:
            return platform::AskSaveFileName(nullptr, "caption", "", "*.bmp");
        case PromptKind::Folder:
            return platform::AskFolder(nullptr, "caption", "");
    }
    // Reached just by a kind value outside the four cases above.
    return QString();
}

// Fails the test and closes the window should a real dialog come up.
class NoWindowGuard {
  public:
    // A dialog blocks the test body but runs an event loop of its own, and the timer fires inside
    // that loop. Closing the dialog lets the blocked call return, so the test fails instead of
    // hanging.
    NoWindowGuard() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a real dialog came up";
                modal->close();
            }
        });
        timer_.start(20);
    }

  private:
    QTimer timer_;
};

TEST_F(UserPrompts, ResponderGetsEachKindOfPromptAndItsAnswerComesBack) {
    std::vector<PromptRequest> seen;
    platform::SetPromptResponder([&](const PromptRequest& request) {
        seen.push_back(request);
        PromptReply reply;
        // One reply fills both fields: the box call returns the answer, the other calls return the
        // path. Building the path from the caption ties each result to its own call, so "open"
        // must give "/chosen/open".
        reply.answer = platform::kAnswerYes;
        reply.path = "/chosen/" + request.caption;
        return reply;
    });
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "Sure?", "box", PromptButtons::YesNo,
                                       PromptIcon::Question),
              platform::kAnswerYes);
    EXPECT_EQ(platform::AskOpenFileName(nullptr, "open", "/start", "qbv File (*.qbv)"),
              "/chosen/open");
    EXPECT_EQ(platform::AskSaveFileName(nullptr, "save", "/start/a.bmp", "BMP File (*.bmp)"),
              "/chosen/save");
    EXPECT_EQ(platform::AskFolder(nullptr, "folder", "/start"), "/chosen/folder");

    // The text field has two uses: it is the message of a box, but the starting path of a file or
    // folder prompt.
    struct Expected {
        PromptKind kind;
        const char* caption;
        const char* text;
        const char* filter;
    };
    const Expected expected[] = {
        {PromptKind::MessageBox, "box", "Sure?", ""},
        {PromptKind::OpenFile, "open", "/start", "qbv File (*.qbv)"},
        {PromptKind::SaveFile, "save", "/start/a.bmp", "BMP File (*.bmp)"},
        {PromptKind::Folder, "folder", "/start", ""},
    };
    // The loop below indexes seen up to 3, so a wrong count has to end the test here.
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].kind, expected[i].kind);
        EXPECT_EQ(seen[i].caption, expected[i].caption);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_EQ(seen[i].filter, expected[i].filter);
    }
    EXPECT_EQ(seen[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(seen[0].icon, PromptIcon::Question);
}

TEST_F(UserPrompts, PromptOffTheUiThreadIsRefusedAndLogged) {
    qputenv(platform::kPromptLogVariable, File("log.txt").toUtf8());
    bool asked = false;
    // The reply would say yes and give a path, so a worker's prompt that reached the responder
    // would show in the flag and in both results.
    platform::SetPromptResponder([&](const PromptRequest&) {
        asked = true;
        PromptReply reply;
        reply.answer = platform::kAnswerYes;
        reply.path = "/x";
        return reply;
    });
    int answer = 0;
    // Starts non-empty so that the isEmpty check below passes only if AskFolder really returned an
    // empty path.
    QString path = "unset";
    std::thread worker([&] {
        answer = platform::ShowMessageBox(nullptr, "t", "c", PromptButtons::YesNo);
        path = platform::AskFolder(nullptr, "c", "");
    });
    // The UI thread runs no events while it waits here, so a refused prompt must return without
    // its help. The join also makes the worker's writes visible to the checks below.
    worker.join();
    EXPECT_FALSE(asked);
    EXPECT_EQ(answer, platform::kAnswerNo);
    EXPECT_TRUE(path.isEmpty());
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2);
    // The tab-separated fields are kind, caption, text, buttons with icon (or the filter), and
    // outcome. The folder prompt has an empty text and an empty filter, hence its three tabs in a
    // row.
    EXPECT_EQ(lines[0], "message\tc\tt\tyesno/information\trefused");
    EXPECT_EQ(lines[1], "folder\tc\t\t\trefused");
}

TEST_F(UserPrompts, ScriptAnswersInOrderAndCancelsWhatThePromptCannotGive) {
    NoWindowGuard guard;
    // The comment and the blank line answer nothing, which leaves twelve answers for fifteen
    // prompts; the last three prompts find the script used up. A line that does not suit its
    // prompt is still consumed: "yes" meets the folder prompt, which cancels, and the next box
    // gets "path /tmp". The carriage return and the leading blanks are dropped, while the blanks
    // inside a path stay.
    UseScript(
        "# answers of one run\n"
        "yes\n"
        "\n"
        "no\r\n"
        "ok\n"
        "cancel\n"
        "cancel\n"
        "yes\n"
        "path /tmp/a b/rec 1.qbv\n"
        "  path /tmp/out.bmp\n"
        "yes\n"
        "path /tmp\n"
        "maybe\n"
        "path /not/for/a/box\n");
    struct Case {
        PromptKind kind;
        PromptButtons buttons;
        const char* answer;
    };
    // The entries run in script order, so adding or removing one shifts the script line that each
    // later prompt receives.
    const Case cases[] = {
        {PromptKind::MessageBox, PromptButtons::YesNo, "yes"},
        {PromptKind::MessageBox, PromptButtons::YesNoCancel, "no"},
        {PromptKind::MessageBox, PromptButtons::OkCancel, "ok"},
        {PromptKind::MessageBox, PromptButtons::OkCancel, "cancel"},
        {PromptKind::MessageBox, PromptButtons::YesNo, "no"},  // closing a Yes / No box
        {PromptKind::MessageBox, PromptButtons::Ok, "ok"},     // an Ok box has no yes
        {PromptKind::OpenFile, PromptButtons::Ok, "path /tmp/a b/rec 1.qbv"},
        {PromptKind::SaveFile, PromptButtons::Ok, "path /tmp/out.bmp"},
        {PromptKind::Folder, PromptButtons::Ok, "cancel"},               // yes is no folder
        {PromptKind::MessageBox, PromptButtons::YesNoCancel, "cancel"},  // a path is no button
        {PromptKind::MessageBox, PromptButtons::YesNo, "no"},            // unknown word
        {PromptKind::OpenFile, PromptButtons::Ok, "path /not/for/a/box"},
        {PromptKind::Folder, PromptButtons::Ok, "cancel"},  // no line left
        {PromptKind::MessageBox, PromptButtons::YesNoCancel, "cancel"},
        {PromptKind::MessageBox, PromptButtons::Ok, "ok"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        QString answer = Ask(cases[i].kind, cases[i].buttons);
        // Ask gives a bare path for the file and folder kinds, so the "path " or "cancel" form of
        // the table is rebuilt before comparing.
        if (cases[i].kind == PromptKind::MessageBox)
            EXPECT_EQ(answer, cases[i].answer);
        else
            EXPECT_EQ(answer.isEmpty() ? "cancel" : "path " + answer, cases[i].answer);
    }
}

TEST_F(UserPrompts, ScriptIsReadAgainAtEveryPromptAndANewScriptStartsAtItsTop) {
    NoWindowGuard guard;
    // A prompt that finds no line must not advance the count. The empty script answers no, and the
    // "yes" appended afterwards still goes to the next prompt as line one. The third prompt again
    // finds nothing, and the second line, "path /a", then reaches the folder prompt.
    UseScript("");
    QString path = qEnvironmentVariable(platform::kPromptScriptVariable);
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNo), "no");
    WriteFile(path, "yes\n", true);
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNo), "yes");
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNo), "no");
    WriteFile(path, "path /a\n", true);
    EXPECT_EQ(Ask(PromptKind::Folder), "/a");

    // Two lines of the former script are used by now. Had that count carried over, this one-line
    // script would look finished and answer no.
    UseScript("yes\n");
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNo), "yes");

    // A script that is named but cannot be read cancels the prompt; it does not fall back to a
    // real dialog, which the guard would report.
    qputenv(platform::kPromptScriptVariable, File("missing.txt").toUtf8());
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNoCancel), "cancel");
    EXPECT_EQ(Ask(PromptKind::OpenFile), "");
    qputenv(platform::kPromptScriptVariable, dir_.path().toUtf8());  // a folder
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNo), "no");
}

TEST_F(UserPrompts, ResponderComesBeforeTheScript) {
    // The two lines differ on purpose: had the prompt answered by the responder used up a line,
    // the last check would get "yes".
    UseScript("no\nyes\n");
    platform::SetPromptResponder([](const PromptRequest&) {
        PromptReply reply;
        reply.answer = platform::kAnswerOk;
        return reply;
    });
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::OkCancel), "ok");
    platform::SetPromptResponder(nullptr);
    EXPECT_EQ(Ask(PromptKind::MessageBox, PromptButtons::YesNo), "no");  // first line unused
}

TEST_F(UserPrompts, LogGetsOneLinePerPromptAtOnceWithItsFieldsEscaped) {
    qputenv(platform::kPromptLogVariable, File("log.txt").toUtf8());
    // The script path holds a real tab, which would split the log field in two if it were written
    // unescaped.
    UseScript("yes\npath /home/u/a\tb.qbv\n");
    platform::ShowMessageBox(nullptr, "line one\nback\\slash", "cap\ttion", PromptButtons::YesNo,
                             PromptIcon::Warning);
    EXPECT_EQ(LogLines().size(), 1);  // written before the next prompt
    platform::AskOpenFileName(nullptr, "Open", "/start", "qbv File (*.qbv)");
    platform::AskSaveFileName(nullptr, "Save", "", "BMP File (*.bmp)");
    platform::ShowMessageBox(nullptr, "done", "Notice", PromptButtons::Ok, PromptIcon::None);
    // Tabs and newlines become \t and \n, so a record keeps its fields and stays on one line. The
    // backslash is doubled, so a literal backslash before an n cannot be mistaken for an escaped
    // newline. The script has two answers, so the save prompt is cancelled and the Ok box logs ok.
    EXPECT_EQ(LogLines(), QStringList({
                              "message\tcap\\ttion\tline one\\nback\\\\slash\tyesno/warning\tyes",
                              "open\tOpen\t/start\tqbv File (*.qbv)\tpath /home/u/a\\tb.qbv",
                              "save\tSave\t\tBMP File (*.bmp)\tcancel",
                              "message\tNotice\tdone\tok/none\tok",
                          }));
}

TEST_F(UserPrompts, RealMessageBoxIsShownWithoutScriptOrResponderAndItsAnswerLogged) {
    qputenv(platform::kPromptLogVariable, File("log.txt").toUtf8());
    QString shownText;
    // Must be queued before ShowMessageBox blocks; it then runs inside the box's own event loop
    // and waits there for the box to become active. The click ends the box, which lets the call
    // below return.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shownText = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    int answer = platform::ShowMessageBox(nullptr, "Really?", "Prompt", PromptButtons::YesNo,
                                          PromptIcon::Question);
    EXPECT_EQ(answer, platform::kAnswerYes);
    EXPECT_EQ(shownText, "Really?");
    EXPECT_EQ(LogLines(), QStringList{"message\tPrompt\tReally?\tyesno/question\tyes"});
}

// Damaged scripts: random bytes, NULs, broken UTF-8, long lines and an oversized file give
// answers the prompt could give, never a crash or a window.
TEST_F(UserPrompts, DamagedScriptsGiveOnlyAnswersThePromptCanGive) {
    NoWindowGuard guard;
    // The fixed seed gives the same scripts in each run, so a failure can be repeated from the
    // round number in the trace.
    std::mt19937 random(11);
    const char pieces[][12] = {"yes", "no", "ok", "cancel", "path ",    "path", "#",
                               "\n",  "\r", " ",  "\t",     "\xff\xfe", "\xc3", "\0"};
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        QByteArray script;
        int parts = static_cast<int>(random() % 40);
        for (int i = 0; i < parts; ++i) {
            if (random() % 4 == 0) {
                script += static_cast<char>(random() % 256);
            } else {
                const char* piece = pieces[random() % std::size(pieces)];
                // The "\0" piece reads as an empty C string, so QByteArray(piece) would add
                // nothing; the NUL byte has to be built by length.
                script += *piece ? QByteArray(piece) : QByteArray(1, '\0');
            }
        }
        // Rounds 0, 25, 50 and 75 get a run of 65536 bytes without a newline. Round 99 replaces
        // its script by one byte more than 1 MiB.
        if (round % 25 == 0) script += QByteArray(1 << 16, 'x');
        if (round == 99) script = QByteArray((1 << 20) + 1, 'y');  // too large to be a script
        UseScript(script);
        for (int prompt = 0; prompt < 4; ++prompt) {
            QString box = Ask(PromptKind::MessageBox, PromptButtons::OkCancel);
            EXPECT_TRUE(box == "ok" || box == "cancel") << box.toStdString();
            QString file = Ask(PromptKind::SaveFile);
            // A script path comes from a single line, so a newline in it would mean that two lines
            // were joined.
            EXPECT_FALSE(file.contains('\n'));
        }
    }
}

}  // namespace

namespace {

// Return, Space and Escape on a real box, each in a fresh box: the answers they give.
struct KeyAnswers {
    int enter, space, escape;
};

KeyAnswers AnswersByKeys(PromptButtons buttons, int defaultAnswer, int escapeAnswer) {
    KeyAnswers got{};
    // Index k pairs each key with the field that takes its answer, so both arrays must keep the
    // same order.
    int* into[] = {&got.enter, &got.space, &got.escape};
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape};
    for (int k = 0; k < 3; ++k) {
        QTimer::singleShot(0, [key = keys[k]] {
            if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000))
                return;
            QWidget* box = QApplication::activeModalWidget();
            // The keys go where a user's would: to the widget that has the focus.
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, key);
            // Waits for this box to stop being the active modal window. If the key did nothing,
            // closing the box keeps ShowMessageBox from blocking forever.
            if (!QTest::qWaitFor([box] { return QApplication::activeModalWidget() != box; },
                                 3000)) {
                ADD_FAILURE() << "the key left the box open";
                box->close();
            }
        });
        *into[k] = platform::ShowMessageBox(nullptr, "Clear?", "Prompt", buttons,
                                            PromptIcon::Question, defaultAnswer, escapeAnswer);
    }
    return got;
}

TEST_F(UserPrompts, RealBoxesTakeTheirDefaultAndEscapeAnswersAndAQuestionDefaultsToItsSafeOne) {
    using platform::kAnswerCancel;
    using platform::kAnswerNo;
    using platform::kAnswerOk;
    using platform::kAnswerYes;
    // Return and Space agree in each row because both act on the default button. With 0 for the
    // default, a question falls to No, or to Cancel where the box has one. An escape answer
    // changes Escape alone: in the "no by escape" row the other keys still give Cancel. The Ok box
    // ignores a Yes and a No that it has no buttons for.
    struct Case {
        const char* what;
        PromptButtons buttons;
        int defaultAnswer, escapeAnswer;
        KeyAnswers expected;
    } const cases[] = {
        {"yes / no, no default given",
         PromptButtons::YesNo,
         0,
         0,
         {kAnswerNo, kAnswerNo, kAnswerNo}},
        {"yes / no, no as the default",
         PromptButtons::YesNo,
         kAnswerNo,
         0,
         {kAnswerNo, kAnswerNo, kAnswerNo}},
        {"yes / no, yes as the default",
         PromptButtons::YesNo,
         kAnswerYes,
         0,
         {kAnswerYes, kAnswerYes, kAnswerNo}},
        {"yes / no / cancel, nothing given",
         PromptButtons::YesNoCancel,
         0,
         0,
         {kAnswerCancel, kAnswerCancel, kAnswerCancel}},
        {"yes / no / cancel, no by escape",
         PromptButtons::YesNoCancel,
         0,
         kAnswerNo,
         {kAnswerCancel, kAnswerCancel, kAnswerNo}},
        {"ok / cancel, nothing given",
         PromptButtons::OkCancel,
         0,
         0,
         {kAnswerCancel, kAnswerCancel, kAnswerCancel}},
        {"ok only, a default it cannot give",
         PromptButtons::Ok,
         kAnswerYes,
         kAnswerNo,
         {kAnswerOk, kAnswerOk, kAnswerOk}},
    };
    for (const Case& c : cases) {
        const KeyAnswers got = AnswersByKeys(c.buttons, c.defaultAnswer, c.escapeAnswer);
        EXPECT_EQ(got.enter, c.expected.enter) << c.what;
        EXPECT_EQ(got.space, c.expected.space) << c.what;
        EXPECT_EQ(got.escape, c.expected.escape) << c.what;
    }
}

TEST_F(UserPrompts, ResponderSeesTheDefaultAndEscapeAnswers) {
    std::vector<std::pair<int, int>> seen;
    platform::SetPromptResponder([&](const PromptRequest& request) {
        // Records the answers after they are resolved against the buttons, not the raw arguments.
        // The second call passes Cancel for escape to a Yes / No box, which has no such button, so
        // No is seen.
        seen.push_back({platform::DefaultAnswerOf(request), platform::EscapeAnswerOf(request)});
        return platform::CancelReply(request);
    });
    platform::ShowMessageBox(nullptr, "t", "c", PromptButtons::YesNo, PromptIcon::Question);
    platform::ShowMessageBox(nullptr, "t", "c", PromptButtons::YesNo, PromptIcon::Question,
                             platform::kAnswerYes, platform::kAnswerCancel);
    platform::ShowMessageBox(nullptr, "t", "c", PromptButtons::Ok);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{platform::kAnswerNo, platform::kAnswerNo},
                                                      {platform::kAnswerYes, platform::kAnswerNo},
                                                      {platform::kAnswerOk, platform::kAnswerOk}}));
}

}  // namespace
