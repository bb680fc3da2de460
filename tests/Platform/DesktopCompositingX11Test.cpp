// ctest-labels: x11
#include "Platform/DesktopCompositing.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using platform::DesktopCompositing::Changes;

namespace {

// Windows that need a compositing manager learn of one coming and going from the display server
// itself, once for each, also when it is killed and never gives its selection up.
TEST(DesktopCompositingX11, TellsOfACompositingManagerStartingStoppingAndBeingKilled)
{
    ASSERT_FALSE(platform::DesktopCompositing::isActive());
    QList<bool> told;
    QObject listener;
    QObject::connect(&Changes::instance(), &Changes::changed, &listener, [&](bool active) { told << active; });

    {
        TestCompositor compositor;
        ASSERT_TRUE(compositor.start(false));
        EXPECT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
        ASSERT_TRUE(compositor.stop());
        EXPECT_TRUE(waitUntil([&] { return told.size() >= 2; }));
    }
    EXPECT_EQ(told, QList<bool>({true, false}));

    told.clear();
    QProcess killed;
    killed.start(QStringLiteral("xcompmgr"), QStringList());
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return told == QList<bool>({true}); }));
    killed.kill();
    killed.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return told.size() >= 2; }));
    EXPECT_EQ(told, QList<bool>({true, false}));
}

} // namespace
