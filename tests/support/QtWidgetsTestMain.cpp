// Test main for widget tests: one application exists for the whole run, so
// widgets can be created, shown, painted and sent input in any test.

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
