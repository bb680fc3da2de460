// ctest-labels: unit
#include "Quillmark/Onboarding/Permission.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

using namespace pelmot;

TEST(PermissionTest, ACameraCountsOnlyWhenThisUserCanOpenItForReading)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open every device node";
    // Device nodes stand in as plain files here; what counts is whether this user may open them.
    const struct {
        const char* name;
        std::vector<QFile::Permissions> nodes;
        bool granted;
    } cases[] = {
        {"no-cameras", {}, false},
        {"locked", {QFile::Permissions()}, false},
        {"write-only", {QFile::WriteOwner}, false},
        {"readable", {QFile::ReadOwner}, true},
        {"one-of-two", {QFile::Permissions(), QFile::ReadOwner | QFile::WriteOwner}, true},
    };
    for (const auto& c : cases) {
        const QString devices = test::isolatedPath(QStringLiteral("devices-") + QLatin1String(c.name));
        ASSERT_TRUE(QDir().mkpath(devices));
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            QFile node(devices + QStringLiteral("/video%1").arg(i));
            ASSERT_TRUE(node.open(QIODevice::WriteOnly));
            node.close();
            // Permissions are set after the file is created and closed, because a node without any
            // could not be opened for writing here.
            node.setPermissions(c.nodes[i]);
        }
        EXPECT_EQ(hasOpenableCamera(devices), c.granted) << c.name;
    }
}
