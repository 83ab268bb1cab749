// Test main for widget tests: a real QApplication on an X server of the test's own (Xvfb),
// in a session of its own (tests/own_session.h), so that these tests can run side by side.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/own_session.h"

int main(int argc, char** argv) {
    const test_session::OwnSession session(1920, 1080);
    // The map's web engine shares OpenGL contexts, which must be asked before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
