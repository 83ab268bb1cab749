#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "app/main_dlg.h"
#include "shell/controls/skin_button.h"
#include "tests/app/main_dlg_fixture.h"

namespace {

// Counts the events of one key (or of any key but the modifiers) that reach one control.
class KeyWatch : public QObject {
  public:
    explicit KeyWatch(QObject* control, int key = 0) : key_(key) {
        control->installEventFilter(this);
    }
    int keys = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control;
        if (key_ ? key == key_ : !modifier) ++keys;
        return false;
    }

  private:
    int key_;
};

class MainKeys : public MainDlgTest {
  protected:
    void SetUp() override {
        MainDlgTest::SetUp();
        dlg_ = std::make_unique<CMainDlg>();
        // A control of a page, as the pages will have.
        edit_ = new QLineEdit(dlg_->Page(kPageSearch));
        edit_->setGeometry(10, 10, 200, 24);
        edit_->setText("recording");
        playerEdit_ = new QLineEdit(dlg_->Page(kPagePlayer));
        playerEdit_->setGeometry(10, 10, 200, 24);
        playerEdit_->setText("player");
        dlg_->show();
        Activate(dlg_.get());
    }
    void TearDown() override {
        dlg_.reset();
        MainDlgTest::TearDown();
    }
    // Gives the window the focus and waits until it has it.
    static void Activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [window] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    }
    QPushButton* Tab(int id) { return dlg_->findChild<QPushButton*>(QString::number(id)); }
    // A key as the keyboard gives it: to the main window, which hands it to the focus.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(dlg_->windowHandle(), key, modifiers);
    }

    std::unique_ptr<CMainDlg> dlg_;
    QLineEdit* edit_ = nullptr;
    QLineEdit* playerEdit_ = nullptr;
};

TEST_F(MainKeys, EnterEscapeAndAltReachNoControlAndCloseNothing) {
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
                        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                        {"Escape", Qt::Key_Escape, Qt::NoModifier},
                        {"Alt", Qt::Key_Alt, Qt::AltModifier},
                        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier}};
    QSignalSpy returns(edit_, &QLineEdit::returnPressed);
    QSignalSpy clicks(Tab(1048), &QPushButton::clicked);
    QWidget* targets[] = {Tab(1048), Tab(1049), edit_, dlg_.get()};
    for (QWidget* target : targets) {
        for (const Key& key : keys) {
            SCOPED_TRACE(target->metaObject()->className() + std::string(" ") + key.name);
            target->setFocus();
            KeyWatch watch(target, key.key);
            PressKey(key.key, key.modifiers);
            QTest::keyClick(target, key.key, key.modifiers);  // and straight to the control
            EXPECT_EQ(watch.keys, 0);
            EXPECT_TRUE(dlg_->isVisible());
        }
    }
    EXPECT_EQ(returns.count(), 0);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(dlg_->Page(kPageSearch)->isVisible());
    // Other keys still reach the controls.
    edit_->setFocus();
    KeyWatch watch(edit_);
    PressKey(Qt::Key_A);
    EXPECT_GT(watch.keys, 0);
    EXPECT_EQ(edit_->text(), "recordinga");
}

TEST_F(MainKeys, HotKeysExistWhileThePlayerPageIsShownAndTheWindowActive) {
    EXPECT_FALSE(dlg_->HotKeysRegistered());
    QTest::mouseClick(Tab(1049), Qt::LeftButton);
    EXPECT_TRUE(dlg_->HotKeysRegistered());
    QTest::mouseClick(Tab(1065), Qt::LeftButton);
    EXPECT_FALSE(dlg_->HotKeysRegistered());
    QTest::mouseClick(Tab(1049), Qt::LeftButton);
    EXPECT_TRUE(dlg_->HotKeysRegistered());

    QWidget other;  // another window of the program, such as the map window
    other.resize(200, 100);
    other.show();
    Activate(&other);
    EXPECT_FALSE(dlg_->HotKeysRegistered());
    Activate(dlg_.get());
    EXPECT_TRUE(dlg_->HotKeysRegistered());

    QDialog box(dlg_.get());  // a box over the main window has the keys itself
    box.show();
    Activate(&box);
    EXPECT_FALSE(dlg_->HotKeysRegistered());
    box.hide();
    Activate(dlg_.get());
    EXPECT_TRUE(dlg_->HotKeysRegistered());
}

TEST_F(MainKeys, RegisteredHotKeysPassEveryControlAndActOnlyThen) {
    // On the player page the arrow keys are the player's: an edit there does not see them.
    QTest::mouseClick(Tab(1049), Qt::LeftButton);
    ASSERT_TRUE(dlg_->HotKeysRegistered());
    playerEdit_->setFocus();
    playerEdit_->setCursorPosition(3);
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down}) {
        KeyWatch watch(playerEdit_);
        PressKey(key);
        EXPECT_EQ(watch.keys, 0);
    }
    EXPECT_EQ(playerEdit_->cursorPosition(), 3);
    // With a modifier it is no hot key.
    PressKey(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(playerEdit_->selectedText(), "y");

    // Escape leaves the player's full screen, entered with the player's own Screen button.
    auto* screenButton = dlg_->findChild<QAbstractButton*>("1098");
    ASSERT_NE(screenButton, nullptr);
    screenButton->click();
    Activate(dlg_.get());
    ASSERT_TRUE(dlg_->IsFullScreen());
    ASSERT_TRUE(dlg_->HotKeysRegistered());
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(dlg_->IsFullScreen());

    // Elsewhere the arrows are the controls' own and Escape is only dropped.
    QTest::mouseClick(Tab(1048), Qt::LeftButton);
    ASSERT_FALSE(dlg_->HotKeysRegistered());
    edit_->setFocus();
    edit_->setCursorPosition(0);
    PressKey(Qt::Key_Right);
    EXPECT_EQ(edit_->cursorPosition(), 1);
    dlg_->SetFullScreen(true);
    Activate(dlg_.get());
    PressKey(Qt::Key_Escape);
    EXPECT_TRUE(dlg_->IsFullScreen());
    dlg_->SetFullScreen(false);
}

}  // namespace
