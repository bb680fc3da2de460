// The entry point of every test program: a private home and XDG folders for this process, then a
// QApplication on the platform CTest chose for the test's label, with a font of its own, then
// GoogleTest. A program started again as a helper of the code under test (the video editor's
// player, the text recogniser) runs as that helper instead, in the test's environment.
#include "Platform/ProgramMode.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <optional>

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = pelmot::platform::ProgramMode::runIfAsked(argc, argv))
        return *status;
    pelmot::test::isolateEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Text is measured and drawn in a font scripts/setup installs, whatever the desktop's own is.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
