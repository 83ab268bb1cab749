// ctest: realtime
// Four panes meet protected recordings at once: one prompt comes up, no protected picture is
// shown before the right password, the answer releases every waiting worker, a refusal stops
// all nine panes, and a stop while they wait ends them at once. Enter and Escape do nothing in
// the prompt; a wrong password gives one error box and the prompt stays.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "tests/playback/workers/password_host.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

// Panes 0 to 3 and pane 8 all lie within the nine panes that the main test's stage opens.
constexpr int kProtectedPanes[] = {0, 1, 2, 3};
constexpr int kPlainPane = 8;
const char kPassword[] = "4711";

// The static is filled on the first call, so the recording is made once and every later pane and
// row plays the same entry.
const RecordingEntry& Protected() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        shape.seconds = 20;
        shape.password = kPassword;
        return MakeRecording("video_password_protected.qbv", shape);
    }();
    return entry;
}

const RecordingEntry& Plain() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        // Long enough that the plain pane is still playing when a row cancels; had it ended by
        // itself, finding it stopped would prove nothing.
        shape.seconds = 20;
        return MakeRecording("video_password_plain.qbv", shape);
    }();
    return entry;
}

// Children are found by object name, which is the id in decimal. findChild gives null when the
// name or T does not match, and the callers use the result unchecked, so both must fit the dialog.
template <typename T>
T* Control(CVideoPasswordDlg& prompt, int id) {
    return prompt.findChild<T*>(QString::number(id));
}

// Clears first because the edit keeps its text between steps: 4712 typed after 4711 would
// otherwise become 47114712.
void Type(CVideoPasswordDlg& prompt, const QString& text) {
    QLineEdit* edit = Control<QLineEdit>(prompt, CVideoPasswordDlg::kEditId);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// QTest delivers the press and release before returning, so callers can check the prompt's
// visibility straight after.
void Click(CVideoPasswordDlg& prompt, int id) {
    QTest::mouseClick(Control<QPushButton>(prompt, id), Qt::LeftButton);
}

// One pane below five pictures is enough to fail, so a single worker left waiting shows up.
bool AllShowPictures(const PlayStage& stage) {
    for (int pane : kProtectedPanes)
        if (stage.PictureCount(pane) < 5) return false;
    return true;
}

enum class Answer { Right, WrongThenRight, Cancel, StopWhileWaiting };

TEST(VideoPassword, FourProtectedPanesShareOnePromptAndItsAnswer) {
    // The host and its prompt outlive each row's stage, which is why the counters are set back at
    // the start of a row.
    TestMainHost host;
    int errorBoxes = 0;
    platform::SetPromptResponder([&](const platform::PromptRequest& request) {
        const QString error = GetLangText(QStringLiteral("MessagePasswordError"));
        // The check for an empty text keeps a missing language entry from counting a box without
        // text as the password error.
        if (!error.isEmpty() && request.text == error &&
            request.caption == GetLangText(QStringLiteral("MessagePrompt")))
            ++errorBoxes;
        return platform::PromptReply{platform::kAnswerOk, {}};
    });
    const struct {
        const char* name;
        Answer answer;
    } rows[] = {{"right password", Answer::Right},
                {"wrong, then right", Answer::WrongThenRight},
                {"cancel", Answer::Cancel},
                {"stop while waiting", Answer::StopWhileWaiting}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlayStage stage(9);
        ClearVideoPasswordState();  // a new play asks again; the last answer's event stays set
        host.promptRequests = host.promptsShown = errorBoxes = 0;
        for (int pane : kProtectedPanes) ASSERT_TRUE(Play(pane, Protected()));
        ASSERT_TRUE(Play(kPlainPane, Plain()));
        ASSERT_TRUE(PumpUntil([&] { return host.prompt.isVisible(); }));
        ASSERT_TRUE(stage.WaitForPictures(kPlainPane, 10));  // plain pictures never wait
        // Gives the slower protected panes time to ask as well; a second request would otherwise
        // come after the count was checked.
        PumpFor(300ms);
        EXPECT_EQ(host.promptRequests, 1);
        EXPECT_EQ(host.promptsShown, 1);

        // Enter and Escape do nothing, also with the right password typed.
        Type(host.prompt, kPassword);
        QTest::keyClick(Control<QLineEdit>(host.prompt, CVideoPasswordDlg::kEditId),
                        Qt::Key_Return);
        QTest::keyClick(&host.prompt, Qt::Key_Escape);
        QTest::keyClick(Control<QLineEdit>(host.prompt, CVideoPasswordDlg::kEditId),
                        Qt::Key_Escape);
        // Had a key been taken as the login, the password already typed would be accepted and
        // pictures would appear within this wait.
        PumpFor(200ms);
        EXPECT_TRUE(host.prompt.isVisible());
        for (int pane : kProtectedPanes) EXPECT_EQ(stage.PictureCount(pane), 0u) << pane;

        switch (row.answer) {
            case Answer::WrongThenRight:
                Type(host.prompt, QStringLiteral("4712"));
                Click(host.prompt, CVideoPasswordDlg::kLoginId);
                PumpFor(300ms);
                EXPECT_EQ(errorBoxes, 1);
                EXPECT_TRUE(host.prompt.isVisible());
                for (int pane : kProtectedPanes) EXPECT_EQ(stage.PictureCount(pane), 0u) << pane;
                // Only types the password; the login click is shared with the next case. In the
                // plain Right row the edit still holds the 4711 typed before the Enter and Escape
                // checks.
                Type(host.prompt, kPassword);
                [[fallthrough]];
            case Answer::Right:
                Click(host.prompt, CVideoPasswordDlg::kLoginId);
                EXPECT_FALSE(host.prompt.isVisible());
                EXPECT_EQ(g_videoPasswordAccepted, 1);
                EXPECT_TRUE(PumpUntil([&] { return AllShowPictures(stage); }));
                EXPECT_EQ(errorBoxes, row.answer == Answer::Right ? 0 : 1);
                break;
            case Answer::Cancel: {
                Click(host.prompt, CVideoPasswordDlg::kCancelId);
                EXPECT_FALSE(host.prompt.isVisible());
                // Every pane stopped, the plain one too, and no worker left waiting.
                for (PlayChannel* pane : g_playChannels) {
                    // Nothing is pumped after the click, so the refusal must have ended all the
                    // runs before the click returned.
                    EXPECT_TRUE(pane->CurrentRun()->Ended()) << pane->pane;
                    EXPECT_EQ(pane->playState, kPlayStopped) << pane->pane;
                }
                EXPECT_EQ(g_passwordPromptShown, 0);
                break;
            }
            case Answer::StopWhileWaiting: {
                // As the program's close does it: every pane's stop while they wait.
                const std::int64_t asked = PlayClockUs();
                EXPECT_TRUE(StopAllPanePlay());
                EXPECT_LT((PlayClockUs() - asked) / 1000.0, 1000.0);
                host.prompt.hide();
                break;
            }
        }
        if (row.answer == Answer::Cancel || row.answer == Answer::StopWhileWaiting) {
            // Leaves time for a picture or an error box that a released worker might still bring.
            PumpFor(200ms);
            for (int pane : kProtectedPanes) EXPECT_EQ(stage.PictureCount(pane), 0u) << pane;
            EXPECT_EQ(errorBoxes, 0);
        }
        // Still one after a wrong password: the same prompt stayed open and was not shown anew.
        EXPECT_EQ(host.promptsShown, 1);
    }
    // The responder refers to this test's local counter, so it must be gone before the function
    // returns.
    platform::SetPromptResponder(nullptr);
}

TEST(VideoPassword, PlainRecordingsNeverAsk) {
    TestMainHost host;
    PlayStage stage;
    // The password state is global, so an answer accepted in an earlier test could otherwise be
    // the reason that nobody asks.
    ClearVideoPasswordState();
    for (int pane : kProtectedPanes) ASSERT_TRUE(Play(pane, Plain()));
    EXPECT_TRUE(PumpUntil([&] { return AllShowPictures(stage); }));
    // Checked once every pane has shown five pictures, when each worker is past the point where it
    // would have asked.
    EXPECT_EQ(host.promptRequests, 0);
    EXPECT_FALSE(host.prompt.isVisible());
}

}  // namespace
