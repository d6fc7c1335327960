// The main of every workbench test program: an application on the offscreen platform, then the tests.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

#include "foundation/testing/own_temp_folder.h"
#include "platform/qt/testing/gui_testing.h"
#include "platform/qt/testing/xvfb_display.h"

int main(int argc, char** argv) {
    testing_support::UseOwnTempFolder();
    // Tests never need a display; a person can still ask for one with QT_QPA_PLATFORM.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The OpenGL tests draw for real: in windows of a display server of their own, where Mesa renders
    // in software.
    if (qEnvironmentVariableIsSet("TARVEX_TEST_XVFB")) {
        std::string error;
        if (!testing_support::StartXvfbDisplay(error)) {
            std::fprintf(stderr, "OpenGL tests: %s\n", error.c_str());
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Qt keeps its file dialogs' last folder in a settings file of the config home: each test program has
    // a config home of its own, so that no dialog opens where another test (or the user) left one.
    QTemporaryDir qtConfig;
    if (qtConfig.isValid()) qputenv("XDG_CONFIG_HOME", qtConfig.path().toLocal8Bit());
    QApplication app(argc, argv);
    testing_support::UseTestFace();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
