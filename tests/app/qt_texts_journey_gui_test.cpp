// The real korvane-player in Simplified Chinese, then switched to Russian at run time, read as
// a screen reader reads it (AT-SPI on a session bus of the test's own): the buttons of Qt's
// message boxes and the labels of Qt's folder picker are in the language, the restart
// question carries the program's name, and the search page's lock filter is labelled as the
// lock filter after the switch and after a new search.
#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <set>

#include "platform/profile_ini.h"
#include "tests/app/accessibility_probe.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

// Qt's own texts as a screen reader says them (the mnemonic's '&' dropped).
struct QtTexts {
    int language;
    std::set<QString> yesNo;
    std::vector<QString> picker;  // look in, directory, choose, cancel, computer
    QString no;
    QString cancel;
};

const QtTexts kChinese{
    0,
    {QString::fromUtf8("是(Y)"), QString::fromUtf8("否(N)")},
    {QString::fromUtf8("查找范围："), QString::fromUtf8("目录："), QString::fromUtf8("选择(C)"),
     QString::fromUtf8("取消"), QString::fromUtf8("计算机")},
    QString::fromUtf8("否(N)"),
    QString::fromUtf8("取消")};
const QtTexts kRussian{
    2,
    {QString::fromUtf8("Да"), QString::fromUtf8("Нет")},
    {QString::fromUtf8("Перейти к:"), QString::fromUtf8("Каталог:"), QString::fromUtf8("Выбрать"),
     QString::fromUtf8("Отмена"), QString::fromUtf8("Компьютер")},
    QString::fromUtf8("Нет"),
    QString::fromUtf8("Отмена")};

class QtTextsJourney : public ::testing::Test {
  protected:
    QString Text(int language, const char* key) const {
        return platform::ReadProfileString(folder_.File("Language.ini"),
                                           "Lang" + QString::number(language),
                                           QString::fromLatin1(key), QString(), 260);
    }
    // Waits for a shown object of the role and name; its index in `nodes_`.
    std::optional<std::size_t> WaitFor(const QString& role, const QString& name) {
        std::optional<std::size_t> at;
        WaitUntil(
            [&] {
                nodes_ = bus_.Nodes();
                for (std::size_t i = 0; i < nodes_.size(); ++i)
                    if (nodes_[i].showing && nodes_[i].role == role && nodes_[i].name == name)
                        at = i;
                return at.has_value();
            },
            kPatience);
        return at;
    }
    bool Press(const QString& role, const QString& name) {
        const std::optional<std::size_t> at = WaitFor(role, name);
        return at && bus_.DoAction(nodes_[*at]);
    }
    // The names inside nodes_[at] of the given roles.
    std::vector<QString> NamesInside(std::size_t at, std::set<QString> roles) const {
        std::vector<QString> names;
        for (const AccessibleNode& n : Inside(nodes_, at))
            if (n.showing && roles.count(n.role)) names.push_back(n.name);
        return names;
    }
    // A click of the left button there on the screen.
    static bool Click(const QPoint& at) {
        return QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                                             QString::number(at.y()), "click", "1"}) == 0;
    }
    // The whole screen into KORVANE_SHOT_DIR, when it names a folder.
    static void Shot(const QString& name) {
        const QString folder = qEnvironmentVariable("KORVANE_SHOT_DIR");
        if (!folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png");
    }
    // The shown windows, for a failure's message.
    std::string Windows() const {
        std::vector<QString> windows;
        for (const AccessibleNode& n : nodes_)
            if (n.depth == 2)
                windows.push_back(n.role + ": " + n.name + (n.showing ? "" : " (hidden)"));
        return Joined(windows);
    }
    static std::string Joined(const std::vector<QString>& names) {
        QStringList list(names.begin(), names.end());
        return list.join(" | ").toStdString();
    }

    // The settings dialog from the search page: the restart question's box and the folder
    // picker, each closed with its safe answer, then the dialog itself.
    void CheckSettingsDialog(const QtTexts& qt) {
        SCOPED_TRACE(qt.language);
        ASSERT_TRUE(Press("push button", Text(qt.language, "T_SetFile")));
        const std::optional<std::size_t> dialog =
            WaitFor("dialog", Text(qt.language, "T_BackUpPath"));
        ASSERT_TRUE(dialog) << "the settings dialog";

        // The check box beside the channel-mode label asks the restart question.
        const std::optional<std::size_t> label = WaitFor("label", Text(qt.language, "T_PlayMode"));
        ASSERT_TRUE(label);
        const int row = nodes_[*label].extents.center().y();
        std::optional<AccessibleNode> box;
        for (const AccessibleNode& n : Inside(nodes_, *dialog))
            if (n.showing && n.role == "check box" && std::abs(n.extents.center().y() - row) < 8)
                box = n;
        ASSERT_TRUE(box) << "the channel-mode check box";
        // A click, as the user gives it: the accessible action only toggles the box.
        ASSERT_TRUE(Click(box->extents.center()));
        const QString caption = Text(qt.language, "T_TitleName");
        const std::optional<std::size_t> question = WaitFor("alert message", caption);
        ASSERT_TRUE(question) << "the restart question under the program's name; windows: "
                              << Windows();
        Shot(QString("restart-question-%1").arg(qt.language));
        const std::vector<QString> buttons = NamesInside(*question, {"push button"});
        EXPECT_EQ(std::set<QString>(buttons.begin(), buttons.end()), qt.yesNo) << Joined(buttons);
        ASSERT_TRUE(Press("push button", qt.no));
        ASSERT_TRUE(WaitUntil([&] { return bus_.Find("push button", qt.no).empty(); }, kPatience));

        // The folder picker of the back-up folder.
        ASSERT_TRUE(Press("push button", "..."));
        const std::optional<std::size_t> picker =
            WaitFor("dialog", Text(qt.language, "BtSelelctFolder"));
        ASSERT_TRUE(picker) << "the folder picker";
        ASSERT_TRUE(WaitFor("push button", qt.cancel)) << "the picker's buttons in the language";
        Shot(QString("folder-picker-%1").arg(qt.language));
        const std::vector<QString> texts =
            NamesInside(*WaitFor("dialog", Text(qt.language, "BtSelelctFolder")),
                        {"label", "push button", "list item"});
        for (const QString& expected : qt.picker)
            EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end())
                << expected.toStdString() << " in " << Joined(texts);
        ASSERT_TRUE(Press("push button", qt.cancel));
        ASSERT_TRUE(WaitUntil(
            [&] { return bus_.Find("dialog", Text(qt.language, "BtSelelctFolder")).empty(); },
            kPatience));

        // The dialog's close box.
        const std::vector<xcb_window_t> windows = x_.WindowsOf(player_->Pid());
        for (xcb_window_t w : windows)
            if (w != main_) x_.Close(w);
        ASSERT_TRUE(WaitUntil(
            [&] { return bus_.Find("dialog", Text(qt.language, "T_BackUpPath")).empty(); },
            kPatience));
    }

    // A search of the disk: the lock filter's label, and no disk label beside it.
    void CheckLockLabel(int language) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Press("push button", Text(language, "T_Search")));
        EXPECT_TRUE(WaitFor("label", Text(language, "T_Lockstatus")));
        EXPECT_TRUE(bus_.Find("label", Text(language, "T_HardDisk")).empty());
        Shot(QString("search-page-%1").arg(language));
    }

    AccessibilityBus bus_;
    PlayerFolder folder_;
    XServer x_;
    std::unique_ptr<PlayerProcess> player_;
    xcb_window_t main_ = 0;
    std::vector<AccessibleNode> nodes_;
};

TEST_F(QtTextsJourney, QtsOwnTextsAndTheLockLabelFollowTheLanguage) {
    ASSERT_TRUE(bus_.Ready()) << "dbus-daemon did not start";
    ASSERT_TRUE(folder_.Ready());
    fixtures::TempFolder disk;
    fixtures::RecorderDiskSpec spec;
    spec.recordings.push_back(
        CounterRecording(0, 1, RecorderNow() - 120, 2, 0, 176, 144));  // a lockable index
    fixtures::WriteRecorderDisk(disk.path(), spec);
    // No Vevavuviz.dat: the player starts in Simplified Chinese.
    player_ = std::make_unique<PlayerProcess>(
        folder_, InstanceName("qt-texts"), 1080,
        bus_.PlayerEnvironment() << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk.path())
                                 << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> window = player_->WaitForWindow(x_);
    ASSERT_TRUE(window.has_value());
    main_ = *window;

    ASSERT_NO_FATAL_FAILURE(CheckLockLabel(0));
    ASSERT_NO_FATAL_FAILURE(CheckSettingsDialog(kChinese));

    // Russian from the search page's language popup: a click on the button, and the popup's
    // fifth item (its items are not in the accessible tree) by the keys.
    const std::optional<std::size_t> language = WaitFor("push button", Text(0, "BtLanguage"));
    ASSERT_TRUE(language);
    ASSERT_TRUE(Click(nodes_[*language].extents.center()));
    ASSERT_TRUE(WaitUntil([&] { return x_.WindowsOf(player_->Pid()).size() >= 2; }, kPatience))
        << "the language popup";
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--delay", "50", "Down", "Down", "Down", "Down",
                                            "Down", "Return"}),
              0);
    ASSERT_TRUE(WaitFor("push button", Text(2, "T_SetFile"))) << "the page in Russian";
    EXPECT_TRUE(WaitFor("label", Text(2, "T_Lockstatus"))) << "the lock filter after the switch";
    EXPECT_TRUE(bus_.Find("label", Text(2, "T_HardDisk")).empty());
    ASSERT_NO_FATAL_FAILURE(CheckLockLabel(2));  // a new search keeps it
    ASSERT_NO_FATAL_FAILURE(CheckSettingsDialog(kRussian));

    EXPECT_GE(CloseAndTime(x_, *player_, main_, kPatience), 0);
    EXPECT_TRUE(player_->WaitForExit(kPatience));
    EXPECT_FALSE(player_->Crashed());
}

}  // namespace
