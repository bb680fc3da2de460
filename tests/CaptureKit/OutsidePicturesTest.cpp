// ctest-labels: unit
#include "CaptureKit/OutsidePictures.h"

#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "support/CompressedDrawing.h"
#include "support/DeclaredPictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

using namespace pelmot;

namespace {

// Works in memory, so the same bytes can go to a file and straight to the reader. The picture's
// format comes from the argument, whatever file name it is given later.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// An 8 × 6 picture as another program writes it in `format`, made by ImageMagick: Qt reads some
// formats only through its plugins, and writes none of those here.
QByteArray writtenByImageMagick(const char* format)
{
    QProcess convert;
    // The arguments go to the program as a list, without a shell, so the # needs no quoting. The
    // prefix before the colon picks the format, and the dash sends the picture to standard output.
    convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x6"), QStringLiteral("xc:#008b8b"),
                                              QString::fromLatin1(format) + QStringLiteral(":-")});
    // If the program is missing or takes longer than 30 seconds the output is empty or incomplete,
    // and the case that expects a decoded picture fails.
    convert.waitForFinished(30'000);
    return convert.readAllStandardOutput();
}

class OutsidePicturesTest : public ::testing::Test {
protected:
    // Clears what is stored under the language key after each test, so a choice made in one isn't
    // found by the next.
    void TearDown() override { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        // EXPECT is used since ASSERT can't be in a function that returns a value. The file closes
        // as the function returns, so its bytes are written out before the caller reads the path.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(OutsidePicturesTest, ContentAndDeclaredSizeDecideWhatOpensWhateverTheName)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray drawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"/>)");
    // 32 bits a pixel: the largest square within the limit, and one a pixel wider.
    const auto side = quint32(std::sqrt(double(OutsidePictures::decodedSizeLimit() / 4)));
    // Rounding the side down keeps side × side × 4 within the limit: if that were 400 bytes the
    // side would be 10, and 11 × 11 × 4 = 484 would be over.
    const struct {
        const char* name;
        QByteArray bytes;
        // The type judged from the headers, or none when refused.
        const char* type;
        // Kept apart from the type, because a header can be accepted while the pixels still fail
        // to decode, as with the pictures that only declare a size.
        bool decodes;
    } cases[] = {
        {"shot.png", encoded(picture, "png"), "image/png", true},
        {"photo.png", encoded(picture, "jpeg"), "image/jpeg", true},
        {"scan.png", encoded(picture, "bmp"), "image/bmp", true},
        {"shot.webp", writtenByImageMagick("webp"), "image/webp", true},
        {"scan.tiff", writtenByImageMagick("tiff"), "image/tiff", true},
        {"drawing.png", drawing, nullptr, false},
        {"compressed-drawing.png", test::compressedDrawing(1), nullptr, false},
        {"icon.png", encoded(picture, "ico"), nullptr, false},
        {"pixmap.png", encoded(picture, "xpm"), nullptr, false},
        {"notes.png", "plain text", nullptr, false},
        {"empty.png", {}, nullptr, false},
        {"deep.png", test::plainPNG(8, 6, 16), "image/png", true},
        {"at-limit.png", test::declaredPNG(side, side), "image/png", false},
        {"over-limit.png", test::declaredPNG(side + 1, side + 1), nullptr, false},
        // Eight bytes a pixel at 16 bits a channel.
        {"deep-over-limit.png", test::declaredPNG(side, side, 16), nullptr, false},
        // The longest scrolling capture across a 4K screen.
        {"scrolled.png", test::declaredPNG(3840, 30000), "image/png", false},
        {"huge.png", test::declaredPNG(60000, 60000), nullptr, false},
        {"huge.gif", test::declaredGIF(40000, 40000), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        const auto format = OutsidePictures::fileFormat(path);
        // A refused file and a null expected type both become an empty string, so one comparison
        // serves both outcomes.
        EXPECT_EQ(format ? QString(format->mimeType).toStdString() : std::string(), c.type ? c.type : "");
        const auto fromFile = OutsidePictures::fromFile(path);
        const auto fromData = OutsidePictures::fromData(c.bytes);
        EXPECT_EQ(bool(fromFile), c.decodes);
        EXPECT_EQ(bool(fromData), c.decodes);
        if (fromFile && fromData) {
            // Every case expected to decode is made 8 × 6, so one size fits all of them.
            EXPECT_EQ(fromFile->size(), QSize(8, 6));
            EXPECT_EQ(*fromFile, *fromData);
        }
    }
}

// A FIFO or a device under a picture's name must not block the reader: a history record or a URL
// may name one by the time it is read.
TEST_F(OutsidePicturesTest, OnlyRegularFilesAreOpenedAndLinksAreFollowed)
{
    const QString fifo = m_dir.filePath(QStringLiteral("waiting.png"));
    // Nothing ever writes to this FIFO, so a reader that opened it in the ordinary way would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(OutsidePictures::fileFormat(fifo));
    EXPECT_FALSE(OutsidePictures::fromFile(fifo));
    // The link leads to a device that yields zeros without end. Following it must end in a
    // refusal, since what counts is the target's kind.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m_dir.filePath(QStringLiteral("zero.png"))));
    EXPECT_FALSE(OutsidePictures::fromFile(m_dir.filePath(QStringLiteral("zero.png"))));

    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    const QString real = m_dir.filePath(QStringLiteral("real.png"));
    ASSERT_TRUE(small.save(real));
    ASSERT_TRUE(QFile::link(real, m_dir.filePath(QStringLiteral("link.png"))));
    EXPECT_EQ(OutsidePictures::fromFile(m_dir.filePath(QStringLiteral("link.png")))->size(), QSize(3, 2));
}

TEST_F(OutsidePicturesTest, TheOpenFilterIsNamedInEachLanguageAndOffersOnlyTheRasterFormats)
{
    const QStringList patterns{"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp", "*.webp", "*.tif", "*.tiff"};
    for (const auto& [language, name] : {std::pair{AppLanguage::en, QStringLiteral("Images")},
                                         std::pair{AppLanguage::uk, QStringLiteral("Зображення")}}) {
        L10n::setLanguage(language);
        // Splits the filter into its name and the patterns in brackets, the form Qt's file dialogs
        // take.
        const QRegularExpressionMatch filter =
            QRegularExpression(QStringLiteral("^(.+) \\(([^()]*)\\)$")).match(OutsidePictures::openFilter());
        ASSERT_TRUE(filter.hasMatch()) << OutsidePictures::openFilter().toStdString();
        EXPECT_EQ(filter.captured(1), name);
        // The order counts, and a doubled space would add an empty entry and fail.
        EXPECT_EQ(filter.captured(2).split(u' '), patterns);
    }
}

} // namespace
