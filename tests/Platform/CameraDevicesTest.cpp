// ctest-labels: unit
#include "Platform/CameraDevices.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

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

TEST(CameraDevices, AccessIsGrantedOnlyByANodeThisUserCanOpenForReading)
{
    // Nodes stand in as plain files and a socket here: what counts is whether this user may open
    // them, which their permission bits alone do not tell (a socket, like a device on a mount
    // without devices, refuses every open whatever its bits say).
    enum class Node { locked, writeOnly, readable, readWrite, socket };
    const struct {
        const char* name;
        std::vector<Node> nodes;
        CameraAccess access;
        bool needsNonRoot;
    } cases[] = {
        {"none", {}, CameraAccess::noNodes, false},
        {"locked", {Node::locked}, CameraAccess::denied, true},
        {"write-only", {Node::writeOnly}, CameraAccess::denied, true},
        {"readable", {Node::readable}, CameraAccess::granted, false},
        {"one-of-two", {Node::locked, Node::readWrite}, CameraAccess::granted, false},
        {"unopenable with every permission", {Node::socket}, CameraAccess::denied, false},
    };
    for (const auto& c : cases) {
        if (c.needsNonRoot && geteuid() == 0)
            continue;
        QTemporaryDir devices;
        ASSERT_TRUE(devices.isValid());
        std::vector<std::unique_ptr<QLocalServer>> sockets;
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            const QString path = QDir(devices.path()).filePath(QStringLiteral("video%1").arg(i));
            if (c.nodes[i] == Node::socket) {
                auto& socket = sockets.emplace_back(std::make_unique<QLocalServer>());
                socket->setSocketOptions(QLocalServer::WorldAccessOption);
                ASSERT_TRUE(socket->listen(path)) << c.name;
                continue;
            }
            QFile node(path);
            ASSERT_TRUE(node.open(QIODevice::WriteOnly));
            node.close();
            const QFile::Permissions bits[] = {{}, QFile::WriteOwner, QFile::ReadOwner, QFile::ReadOwner | QFile::WriteOwner};
            node.setPermissions(bits[int(c.nodes[i])]);
        }
        EXPECT_EQ(cameraAccess(devices.path()), c.access) << c.name;
    }
}
