// ctest-labels: x11
#include "CaptureKit/OptionEnumerations.h"
#include "Localization/L10n.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "support/CompressedDrawing.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Asks for the clipboard as another X client would, while this process keeps answering.
QByteArray readBySecondClient(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                          QStringLiteral("-t"), target});
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

QStringList targetsOffered() { return QString::fromUtf8(readBySecondClient(QStringLiteral("TARGETS"))).split(u'\n', Qt::SkipEmptyParts); }

class ClipboardX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        png = folder.filePath(QStringLiteral("Shot.PNG"));
        jpg = folder.filePath(QStringLiteral("Shot.jpg"));
        ASSERT_TRUE(image.save(png, "PNG"));
        ASSERT_TRUE(image.save(jpg, "JPEG"));
        // The type goes by the content, as the receiver will decode it.
        jpgNamedPng = folder.filePath(QStringLiteral("Photo.png"));
        ASSERT_TRUE(image.save(jpgNamedPng, "JPEG"));
        video = folder.filePath(QStringLiteral("Clip.mp4"));
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not decoded here");
    }
    void TearDown() override { Clipboard::setMode(ClipboardMode::fileAndImage); }

    static CaptureMedia media(const QString& path) { return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()); }
    static QByteArray bytes(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir folder;
    QString png, jpg, jpgNamedPng, video;
};

TEST_F(ClipboardX11Test, EachModePutsItsFormsOnTheClipboardForOtherClients)
{
    struct Case {
        ClipboardMode mode;
        QString file;
        QString imageType;
        bool tiffLike;
        bool fileURL;
    };
    const Case cases[] = {
        {ClipboardMode::fileAndImage, png, QStringLiteral("image/png"), false, true},
        {ClipboardMode::fileAndImage, jpg, QStringLiteral("image/jpeg"), true, true},
        {ClipboardMode::imageOnly, jpgNamedPng, QStringLiteral("image/jpeg"), true, false},
        {ClipboardMode::imageOnly, png, QStringLiteral("image/png"), false, false},
        {ClipboardMode::imageOnly, jpg, QStringLiteral("image/jpeg"), true, false},
        {ClipboardMode::fileOnly, png, QString(), false, true},
        {ClipboardMode::imageOnly, video, QString(), false, true},
        {ClipboardMode::fileOnly, video, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " mode " + std::to_string(int(c.mode)));
        Clipboard::setMode(c.mode);
        ASSERT_TRUE(Clipboard::copy(media(c.file)));
        const QStringList targets = targetsOffered();
        if (!c.imageType.isEmpty())
            EXPECT_EQ(readBySecondClient(c.imageType), bytes(c.file)) << "the file's own bytes, unchanged";
        else
            EXPECT_FALSE(targets.contains(QStringLiteral("image/png")));
        if (targets.contains(QStringLiteral("image/png")))
            EXPECT_TRUE(readBySecondClient(QStringLiteral("image/png")).startsWith("\x89PNG\r\n\x1a\n"))
                << "offered as PNG only when it is one";
        // A decoded rendition goes with other image files only; a PNG already is one.
        EXPECT_EQ(targets.contains(QStringLiteral("image/bmp")), c.tiffLike) << targets.join(u' ').toStdString();
        const QByteArray uris = readBySecondClient(QStringLiteral("text/uri-list")).trimmed();
        EXPECT_EQ(uris, c.fileURL ? QUrl::fromLocalFile(c.file).toEncoded() : QByteArray());
    }
}

TEST_F(ClipboardX11Test, AFileThatCannotBeReadLeavesTheClipboardAsItWasAndSaysSo)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    ASSERT_TRUE(waitUntil([] { return readBySecondClient(QStringLiteral("UTF8_STRING")) == "kept"; }));
    for (const ClipboardMode mode : {ClipboardMode::fileAndImage, ClipboardMode::imageOnly, ClipboardMode::fileOnly}) {
        Clipboard::setMode(mode);
        const auto missing = Clipboard::copy(media(folder.filePath(QStringLiteral("gone.png"))));
        ASSERT_FALSE(missing);
        EXPECT_TRUE(missing.error().message.contains(QStringLiteral("gone.png")));
        EXPECT_EQ(missing.error().title, L("Copy failed")) << "nothing was being captured";
        EXPECT_FALSE(Clipboard::copy(media(folder.filePath(QStringLiteral("gone.mov")))));
    }
    // A card may stand for any file another program named; only a picture goes out as one.
    const QString text = folder.filePath(QStringLiteral("secret.txt"));
    QFile secret(text);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly) && secret.write("not a picture") > 0);
    secret.close();
    QFile drawing(folder.filePath(QStringLiteral("drawing.png")));
    ASSERT_TRUE(drawing.open(QIODevice::WriteOnly) && drawing.write(compressedDrawing(1)) > 0);
    drawing.close();
    ASSERT_TRUE(QFile::copy(text, folder.filePath(QStringLiteral("secret.png"))));
    for (const ClipboardMode mode : {ClipboardMode::fileAndImage, ClipboardMode::imageOnly}) {
        Clipboard::setMode(mode);
        for (const QString& path : {folder.filePath(QStringLiteral("secret.png")), drawing.fileName(),
                                    text + QChar(0) + QStringLiteral(".png")})
            EXPECT_FALSE(Clipboard::copy(media(path))) << path.toStdString();
    }
    QFile::setPermissions(png, QFileDevice::Permissions());
    if (!QFile(png).open(QIODevice::ReadOnly))
        EXPECT_FALSE(Clipboard::copy(media(png))) << "present but unreadable";
    EXPECT_EQ(readBySecondClient(QStringLiteral("UTF8_STRING")), "kept");
}

} // namespace
