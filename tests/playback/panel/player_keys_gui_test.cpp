// Enter, Escape, Alt and the Right hot key against the player's real controls (a page button,
// a panel button, the progress slider, the search page's date edit) and a progress dialog
// over the main dialog, with the player page active or not and a recording playing: nothing
// closes, no control sees Enter, Escape or Alt, and Right acts only while the hot keys are
// registered.
#include <QApplication>
#include <QDateTimeEdit>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/progress/progress_dlg.h"
#include "tests/playback/panel/player_panel_fixture.h"

namespace {

// Counts the key events of one key that reach one control.
class KeyWatch : public QObject {
  public:
    KeyWatch(QObject* control, int key) : key_(key) { control->installEventFilter(this); }
    int keys = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool keyEvent = event->type() == QEvent::KeyPress ||
                              event->type() == QEvent::KeyRelease ||
                              event->type() == QEvent::ShortcutOverride;
        if (keyEvent && static_cast<QKeyEvent*>(event)->key() == key_) ++keys;
        return false;
    }

  private:
    int key_;
};

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
const Key kKeys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
                     {"Escape", Qt::Key_Escape, Qt::NoModifier},
                     {"Alt", Qt::Key_Alt, Qt::AltModifier},
                     {"Right", Qt::Key_Right, Qt::NoModifier}};

RecordingEntry KeysRecording() {
    playtest::RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 120;
    shape.gps = false;
    return playtest::MakeRecording("player_keys_rec.qbv", shape);
}

class PlayerKeys : public PlayerPanelTest {
  protected:
    QWidget* Control(int id) { return dlg_->findChild<QWidget*>(QString::number(id)); }
    // Sends the key as the keyboard gives it: to the focused window, which hands it on.
    static void Press(QWidget* window, const Key& key) {
        QTest::keyClick(window->windowHandle(), key.key, key.modifiers);
    }
    // True when the Right hot key acted (x 16 on the playing pane); puts x 1 back with Down.
    bool RightActed() {
        if (g_speedReady && !SpeedCommandQueued() && Pane0().speedExponent == 0) return false;
        const bool sixteen = SettledSpeedLabel() == "x 16";
        QTest::keyClick(dlg_->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(SettledSpeedLabel(), "x 1");
        return sixteen;
    }
};

TEST_F(PlayerKeys, ControlsWithThePlayerActiveOrNot) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(KeysRecording()));
    struct Target {
        const char* what;
        bool playerActive;
        int id;  // 0: the search page's start-time edit
    };
    const Target targets[] = {{"page button", true, 1048},
                              {"Stop button", true, kIdStop},
                              {"slider", true, kIdProgressSlider},
                              {"page button", false, 1049},
                              {"date edit", false, 0}};
    for (const Target& target : targets) {
        if (target.playerActive) {
            dlg_->OnTabPlayback();
        } else {
            dlg_->OnTabSearch();
        }
        Activate(dlg_.get());
        ASSERT_EQ(dlg_->HotKeysRegistered(), target.playerActive);
        QWidget* control =
            target.id ? Control(target.id) : dlg_->Page(kPageSearch)->findChild<QDateTimeEdit*>();
        ASSERT_NE(control, nullptr) << target.what;
        ASSERT_TRUE(control->isVisible()) << target.what;
        std::unique_ptr<QSignalSpy> clicks;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        for (const Key& key : kKeys) {
            SCOPED_TRACE(std::string(target.what) +
                         (target.playerActive ? ", player" : ", search") + ", " + key.name);
            control->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }));
            const int slider = Panel()->ProgressSlider()->value();
            KeyWatch watch(control, key.key);
            Press(dlg_.get(), key);
            EXPECT_TRUE(dlg_->isVisible());
            EXPECT_EQ(dlg_->Page(kPagePlayer)->isVisible(), target.playerActive);
            EXPECT_TRUE(Pane0().HasVideoWorker());
            if (key.key != Qt::Key_Right) {
                EXPECT_EQ(watch.keys, 0);
                EXPECT_EQ(Pane0().speedExponent, 0);
                continue;
            }
            // Right: the player's while registered, the control's own otherwise.
            EXPECT_EQ(watch.keys == 0, target.playerActive);
            EXPECT_EQ(RightActed(), target.playerActive);
            if (target.id == kIdProgressSlider) {
                EXPECT_GE(Panel()->ProgressSlider()->value(), slider)
                    << "the slider kept its place";
            }
        }
        if (clicks) {
            EXPECT_EQ(clicks->count(), 0) << target.what;
        }
    }
}

TEST_F(PlayerKeys, ProgressDialogOverThePlayer) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(KeysRecording()));
    ASSERT_TRUE(dlg_->HotKeysRegistered());
    auto release = std::make_shared<std::atomic<bool>>(false);
    bool checked = false;
    QTimer::singleShot(0, qApp, [&] {
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return qobject_cast<CProgressDlg*>(QApplication::activeModalWidget()); },
            kStepPatienceMs));
        auto* progress = qobject_cast<CProgressDlg*>(QApplication::activeModalWidget());
        Activate(progress);
        EXPECT_FALSE(dlg_->HotKeysRegistered()) << "the dialog has the keys";
        auto* cancel = progress->findChild<CSkinButton*>(QString::number(CProgressDlg::kIdCancel));
        ASSERT_NE(cancel, nullptr);
        QSignalSpy clicks(cancel, &QAbstractButton::clicked);
        for (const Key& key : kKeys) {
            SCOPED_TRACE(key.name);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            KeyWatch watch(focus, key.key);
            const std::size_t asked = messages_.size();
            Press(progress, key);
            QCoreApplication::processEvents();  // what the key posted
            EXPECT_EQ(QApplication::activeModalWidget(), progress) << "the dialog stays";
            EXPECT_TRUE(dlg_->isVisible());
            // Right is no hot key while the dialog has the keys: its control's own.
            EXPECT_EQ(watch.keys == 0, key.key != Qt::Key_Right)
                << focus->metaObject()->className();
            // Escape asks whether to cancel (answered no); nothing else asks anything.
            EXPECT_EQ(messages_.size() - asked, key.key == Qt::Key_Escape ? 1u : 0u);
            EXPECT_TRUE(g_speedReady) << "no hot key acted";
            EXPECT_EQ(Pane0().speedExponent, 0);
        }
        EXPECT_EQ(clicks.count(), 0);
        checked = true;
        *release = true;
    });
    const shell::JobOutcome outcome = shell::RunProgressJob(
        CProgressDlg::kModeBackup, 10,
        [release](shell::JobState& job) {
            job.Advance(5);
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            job.Advance(5);
            return shell::JobOutcome::Done;
        },
        dlg_.get());
    EXPECT_TRUE(checked);
    EXPECT_EQ(outcome, shell::JobOutcome::Done);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], GetLangText("MessageCencelBackUp"));
    EXPECT_EQ(messages_[1], GetLangText("MessageFileComplete"));
    // Back on the player, the hot key is the player's again.
    Activate(dlg_.get());
    ASSERT_TRUE(dlg_->HotKeysRegistered());
    QTest::keyClick(dlg_->windowHandle(), Qt::Key_Right);
    EXPECT_TRUE(RightActed());
}

}  // namespace
