// ctest-labels: unit
// The messages between the video editor and its player process, over a real local socket.
#include "RecordingKit/VideoPlayerChannel.h"
#include "support/TestEnvironment.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pelmot {
namespace {

// Both ends of one connection: the channel under test, and the raw socket at its other end.
struct Connection {
    // Members are destroyed in reverse order, so the channel goes first and the folder holding the
    // socket's path goes last, after the server has closed.
    QTemporaryDir folder;
    QLocalServer server;
    QLocalSocket* other = nullptr;
    std::unique_ptr<VideoPlayerChannel> channel;

    Connection()
    {
        // The constructor uses EXPECT because a fatal ASSERT returns from its function with an
        // expression, which a constructor can't do.
        EXPECT_TRUE(server.listen(folder.filePath(QStringLiteral("socket"))));
        auto* socket = new QLocalSocket;
        socket->connectToServer(server.fullServerName());
        EXPECT_TRUE(server.waitForNewConnection(5000));
        // The server owns the socket it hands out, so this pointer is valid only while the server
        // lives.
        other = server.nextPendingConnection();
        channel = std::make_unique<VideoPlayerChannel>(socket, nullptr);
    }
};

QImage drawnPicture(QSize size)
{
    // The yellow block sits off centre, so a picture that arrives mirrored or with shifted lines
    // doesn't compare equal. At 1921×1083 it starts at (640, 7) and is 384 wide and 541 high.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QPainter painter(&picture);
    painter.fillRect(QRect(QPoint(size.width() / 3, 7), QSize(size.width() / 5, size.height() / 2)), Qt::yellow);
    return picture;
}

TEST(VideoPlayerChannel, APictureLargerThanTheSocketsBufferArrivesWholeAndInOrder)
{
    Connection connection;
    VideoPlayerChannel peer(connection.other, nullptr);
    std::vector<std::pair<quint8, QByteArray>> arrived;
    QObject::connect(connection.channel.get(), &VideoPlayerChannel::received,
                     [&](quint8 kind, const QByteArray& body) { arrived.emplace_back(kind, body); });

    // At four bytes a pixel this is 1921 × 1083 × 4 = 8,321,772 bytes of picture, and the two
    // short messages sent after it must not overtake it.
    const QImage picture = drawnPicture({1921, 1083});
    // The position is larger than 32 bits can hold, so it comes back intact only if it travels as
    // a 64-bit number.
    const PlayerState state{7, 1, 3, 123456789012};
    peer.send(quint8(PlayerReport::picture), encodePicture(picture));
    peer.send(quint8(PlayerReport::state), encodeState(state));
    peer.send(quint8(PlayerReport::error));
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == 3; }));

    EXPECT_EQ(arrived[0].first, quint8(PlayerReport::picture));
    EXPECT_EQ(decodePicture(arrived[0].second), picture);
    EXPECT_EQ(arrived[1].first, quint8(PlayerReport::state));
    const PlayerState read = decodeState(arrived[1].second);
    EXPECT_EQ(read.applied, 7u);
    EXPECT_EQ(read.playback, 1);
    EXPECT_EQ(read.status, 3);
    EXPECT_EQ(read.position, 123456789012);
    EXPECT_EQ(arrived[2].first, quint8(PlayerReport::error));
    EXPECT_TRUE(arrived[2].second.isEmpty());
}

TEST(VideoPlayerChannel, AMessageLongerThanAnyPictureClosesTheChannel)
{
    Connection connection;
    bool closed = false;
    bool received = false;
    QObject::connect(connection.channel.get(), &VideoPlayerChannel::closed, [&] { closed = true; });
    QObject::connect(connection.channel.get(), &VideoPlayerChannel::received, [&] { received = true; });
    // Written to the raw socket, past the framing a sending channel would add. Only 69 bytes are
    // sent in all, so the channel has to close on what the message announces, without waiting for
    // a body of that length.
    connection.other->write(QByteArray::fromHex("ffffff0001") + QByteArray(64, 'x'));
    connection.other->flush();
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_FALSE(received);
}

TEST(VideoPlayerChannel, APictureThatDoesNotAddUpIsRefused)
{
    // The untouched encoding must decode first; otherwise the refusals below could have some other
    // cause than the damage each case does.
    const QByteArray whole = encodePicture(drawnPicture({40, 30}));
    ASSERT_FALSE(decodePicture(whole).isNull());
    const auto withHeader = [&](qint32 width, qint32 height, qint32 bytesPerLine, qint32 format) {
        QByteArray body = whole;
        // Opening the stream for writing on a byte array does not empty it, so the four numbers
        // overwrite the first 16 bytes and the pixels behind them stay.
        QDataStream header(&body, QIODevice::WriteOnly);
        header << width << height << bytesPerLine << format;
        return body;
    };
    // The 40×30 picture has lines of 160 bytes, 4800 in all. A header claiming 31 lines would need
    // 4960, and one claiming 39 bytes a line can't hold 40 pixels of four bytes. NImageFormats is
    // one past the last format Qt knows.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"cut short", whole.chopped(1)},
        {"one byte too many", whole + 'x'},
        {"no header", whole.left(6)},
        {"lines shorter than the width", withHeader(40, 30, 39, QImage::Format_RGB32)},
        {"more lines than pixels", withHeader(40, 31, 160, QImage::Format_RGB32)},
        {"no width", withHeader(0, 30, 160, QImage::Format_RGB32)},
        {"no format", withHeader(40, 30, 160, QImage::Format_Invalid)},
        {"an unknown format", withHeader(40, 30, 160, QImage::NImageFormats)},
    };
    for (const auto& [what, body] : cases)
        EXPECT_TRUE(decodePicture(body).isNull()) << what;
}

} // namespace
} // namespace pelmot
