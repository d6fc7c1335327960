// The main of every workbench test program: an application on the offscreen platform, then the tests.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Tests never need a display; a person can still ask for one with QT_QPA_PLATFORM.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of a run of its own: what one test program remembers (the program's profile, the folder the
    // file dialog last showed) never reaches another running at the same time, nor the user's own.
    QTemporaryDir config(QDir::tempPath() + "/tarvex-test-config-XXXXXX");
    if (config.isValid()) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
