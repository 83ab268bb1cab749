// Test main for widget tests: a real QApplication on the X server Xvfb provides.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // The map's web engine shares OpenGL contexts, which must be asked before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
