// The entry point of every test program: a private home and XDG folders for this process, then a
// QApplication on the platform CTest chose for the test's label, with a font of its own, then
// GoogleTest.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    pelmot::test::isolateEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Text is measured and drawn in a font scripts/setup installs, whatever the desktop's own is.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
