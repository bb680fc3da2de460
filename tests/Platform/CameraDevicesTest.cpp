// ctest-labels: unit
#include "Platform/CameraDevices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot::platform;

TEST(CameraDevices, NodesThatCannotBeAskedAreNoCameras)
{
    QTemporaryDir devices;
    ASSERT_TRUE(devices.isValid());
    EXPECT_TRUE(cameraDevices(devices.path()).empty());
    // Plain files under the camera nodes' names answer no capability query.
    for (const char* name : {"video0", "video1"}) {
        QFile node(QDir(devices.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(cameraDevices(devices.path()).empty());
    EXPECT_TRUE(cameraDevices(devices.filePath(QStringLiteral("missing"))).empty());
}
