// The press that closes the popup is handed to the window the X server finds under the
// pointer: the test's X server is its own (tests/own_session.h), so no other test's window
// lies over this one.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "shell/audio_settings.h"
#include "shell/dialogs/tip_slider_ctrl.h"
#include "shell/dialogs/volume_dlg.h"

namespace {

// A window with the sound button, as the player panel has it; clicks go through the window
// system's path, where an open popup sees them first.
class VolumeDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("Sound.dat");
        g_volume = 100;
        window_.setGeometry(100, 100, 400, 300);
        button_ = new QPushButton("Sound", &window_);
        button_->setGeometry(300, 250, 60, 30);
        other_ = new QPushButton("Play", &window_);
        other_->setGeometry(20, 250, 60, 30);
        popup_ = std::make_unique<CVolumeDlg>(path_, button_);
        QObject::connect(button_, &QPushButton::clicked,
                         [this] { popup_->Toggle(button_->mapToGlobal(QPoint(-8, 0))); });
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void Click(QWidget* target) {
        const QPoint at = target->mapTo(&window_, target->rect().center());
        // The release comes apart from the press, as from the window system, so that a press
        // handed on by a closing popup arrives before it.
        QTest::mousePress(window_.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(window_.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    QString path_;
    QWidget window_;
    QPushButton* button_ = nullptr;
    QPushButton* other_ = nullptr;
    std::unique_ptr<CVolumeDlg> popup_;
};

TEST_F(VolumeDlgTest, ThreeSoundButtonPressesShowHideAndShowThePopup) {
    Click(button_);
    EXPECT_TRUE(popup_->isVisible());
    EXPECT_EQ(popup_->geometry().bottom() + 1, button_->mapToGlobal(QPoint(0, 0)).y());
    Click(button_);
    EXPECT_FALSE(popup_->isVisible());
    Click(button_);
    EXPECT_TRUE(popup_->isVisible());
    int otherClicks = 0;
    QObject::connect(other_, &QPushButton::clicked, [&] { ++otherClicks; });
    Click(other_);  // a click elsewhere hides it, and is that button's click too
    EXPECT_FALSE(popup_->isVisible());
    EXPECT_EQ(otherClicks, 1);
    EXPECT_FALSE(QFile::exists(path_));  // no move, nothing written
}

TEST_F(VolumeDlgTest, AMoveSetsTheVolumeAndTheHideWritesIt) {
    Click(button_);
    ASSERT_TRUE(popup_->isVisible());
    EXPECT_EQ(popup_->Slider()->value(), 0);
    EXPECT_EQ(popup_->findChild<QLabel*>("1201")->text(), "100");
    popup_->Slider()->setValue(30);
    EXPECT_EQ(g_volume, 70);
    EXPECT_EQ(GetVolume(), 70);
    EXPECT_EQ(popup_->findChild<QLabel*>("1201")->text(), "70");
    EXPECT_FALSE(QFile::exists(path_));
    Click(other_);
    ASSERT_FALSE(popup_->isVisible());
    g_volume = 5;
    LoadVolumeSetting(path_);
    EXPECT_EQ(g_volume, 70);

    // Shown and hidden again without a move: the file stays as it is.
    ASSERT_TRUE(QFile::remove(path_));
    Click(button_);
    EXPECT_EQ(popup_->Slider()->value(), 30);
    Click(button_);
    EXPECT_FALSE(popup_->isVisible());
    EXPECT_FALSE(QFile::exists(path_));
}

}  // namespace

// The slider's groove is filled below the handle, up to it: the filled part shows the level
// (all of it at volume 100, none at 0), wherever the style draws its fill.
TEST(VolumeSlider, TheFillShowsTheLevelBelowTheHandle) {
    CTipSliderCtrl slider;
    slider.setRange(0, 100);
    slider.setInvertedAppearance(true);  // position 0 (volume 100) at the top
    slider.resize(24, 200);
    auto look = [&](int volume) {
        slider.setValue(100 - volume);
        return slider.grab().toImage();
    };
    const QImage loud = look(100), silent = look(0), half = look(50);
    if (const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR"); !shots.isEmpty())
        half.save(shots + "/volume-slider-50.png");
    const int x = slider.width() / 2;
    const int upper = slider.height() / 5, lower = slider.height() * 4 / 5;
    // At half volume the lower part looks as it does when all is filled, the upper part as
    // when nothing is.
    EXPECT_EQ(half.pixel(x, lower), loud.pixel(x, lower));
    EXPECT_EQ(half.pixel(x, upper), silent.pixel(x, upper));
    EXPECT_NE(loud.pixel(x, lower), silent.pixel(x, lower)) << "filled and empty look alike";
}
