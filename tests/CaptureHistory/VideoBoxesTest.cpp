// ctest-labels: unit
#include "CaptureHistory/VideoBoxes.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

std::optional<VideoBoxes::HeldPicture> heldPictureOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return VideoBoxes::heldPicture(buffer);
}

// The held picture's box is read back as its writer wrote it, and a box whose flag word holds a
// bit the writer never sets is not taken for one: the mutation driver found a key frame read from
// flags 9, which would end a repaired video with a picture of unknown kind.
TEST(VideoBoxesTest, AHeldPictureReadsBackOnlyAsItsWriterWroteIt)
{
    // A box before it, as the file's fragments stand there.
    QByteArray before(8, '\0');
    qToBigEndian<quint32>(64, before.data());
    before.replace(4, 4, "free");
    before += QByteArray(56, 'v');
    for (const bool keyFrame : {false, true}) {
        const VideoBoxes::HeldPicture written{90000, 3000, 93000, keyFrame, QByteArray(30, 'p')};
        const auto read = heldPictureOf(before + VideoBoxes::heldPictureBox(written));
        ASSERT_TRUE(read);
        EXPECT_EQ(VideoBoxes::heldPictureBox(*read), VideoBoxes::heldPictureBox(written));
    }
    for (const quint32 flags : {2u, 9u, 0x80000001u}) {
        SCOPED_TRACE(flags);
        QByteArray box = VideoBoxes::heldPictureBox({90000, 3000, 93000, true, QByteArray(30, 'p')});
        qToBigEndian<quint32>(flags, box.data() + VideoBoxes::shownUntilOffset + 8);
        EXPECT_FALSE(heldPictureOf(before + box));
    }
}

} // namespace
