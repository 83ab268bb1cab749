// Widget tests of the main dialog: the settings and start-up language files in a temporary
// folder, and a chosen screen.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/program_files.h"
#include "shell/screen_metrics.h"
#include "shell/settings.h"

// The paths and the screen override are global to the process, so a derived fixture with its own
// SetUp and TearDown must call these too.
class MainDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        savedSettingsPath_ = g_settingsPath;
        savedStartupLangPath_ = g_startupLangPath;
        g_settingsPath = dir_.filePath("Vevavuviz.dat");
        g_startupLangPath = dir_.filePath("StartupLang.ini");
        SetScreen(1080);
    }
    void TearDown() override {
        SetScreenMetricsOverride(std::nullopt);
        g_settingsPath = savedSettingsPath_;
        g_startupLangPath = savedStartupLangPath_;
    }
    // A negative usableHeight means 40 pixels less than the height: SetScreen(1080) gives a 1920 x
    // 1080 screen with 1040 usable, while SetScreen(768, 1366, 738) takes 738 as it stands.
    static void SetScreen(int height, int width = 1920, int usableHeight = -1) {
        SetScreenMetricsOverride(
            ScreenMetrics{width, height, width, usableHeight < 0 ? height - 40 : usableHeight});
    }

    QTemporaryDir dir_;
    QString savedSettingsPath_;
    QString savedStartupLangPath_;
};
