// Test main for widget tests: one application exists for the whole run, so
// widgets can be created, shown, painted and sent input in any test.

#include <QApplication>
#include <gtest/gtest.h>

#include "ui/WindowFont.h"

int main(int argc, char** argv)
{
    // Widget tests never need a display; the build also runs this program to
    // list its tests, without CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallWindowFont();  // as the player does, so measured text matches
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
