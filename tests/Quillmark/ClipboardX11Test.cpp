// ctest-labels: x11
#include "CaptureKit/OptionEnumerations.h"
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
    // The selection belongs to this process, so xclip gets its data only while the event loop here
    // runs. A blocking wait for xclip would leave both sides waiting for each other.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    // xclip exits with an error when the target is not offered, so a refused target reads as an
    // empty array. The checks below rely on that to compare an absent form with QByteArray().
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// xclip prints one target a line. A failed read gives an empty list, in which contains() finds
// nothing.
QStringList targetsOffered() { return QString::fromUtf8(readBySecondClient(QStringLiteral("TARGETS"))).split(u'\n', Qt::SkipEmptyParts); }

// Holds the picture and video files that the tests copy. Each test copies through Clipboard and
// then looks at the result through xclip, never through this process's own view of the clipboard.
class ClipboardX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        png = folder.filePath(QStringLiteral("Shot.PNG"));
        jpg = folder.filePath(QStringLiteral("Shot.jpg"));
        // The format is named outright, so the content does not depend on the suffix or its
        // capitals.
        ASSERT_TRUE(image.save(png, "PNG"));
        ASSERT_TRUE(image.save(jpg, "JPEG"));
        // The type goes by the content, as the receiver will decode it.
        jpgNamedPng = folder.filePath(QStringLiteral("Photo.png"));
        ASSERT_TRUE(image.save(jpgNamedPng, "JPEG"));
        video = folder.filePath(QStringLiteral("Clip.mp4"));
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Plain text is enough, since the cases expect a video to go as a file URL only.
        file.write("not decoded here");
    }
    // The mode is set on the class and not on an object, so without this the last case's mode
    // would carry over into the next test.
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

// Runs each mode against a PNG, a JPEG, a JPEG with a PNG name and a video, and compares what
// another client gets with the bytes on disk.
TEST_F(ClipboardX11Test, EachModePutsItsFormsOnTheClipboardForOtherClients)
{
    struct Case {
        ClipboardMode mode;
        QString file;
        // Empty when no picture form is expected.
        QString imageType;
        // Whether a decoded form is expected too, seen here as the image/bmp target.
        bool tiffLike;
        bool fileURL;
    };
    // The type follows the content: Photo.png holds a JPEG, so image/jpeg is expected with its
    // bytes. A video has no picture form, so imageOnly still puts its file URL there.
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
        Clipboard::copy(media(c.file));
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
        // Lines of a URI list end in a line break, which has to go before the comparison. Where no
        // URL is expected, the refused target reads as empty and equals the empty array.
        const QByteArray uris = readBySecondClient(QStringLiteral("text/uri-list")).trimmed();
        EXPECT_EQ(uris, c.fileURL ? QUrl::fromLocalFile(c.file).toEncoded() : QByteArray());
    }
}

// What cannot be read still goes as its file, and what the check of pictures from outside refuses
// as its bytes under the type its name gives, never decoded; whatever was on the clipboard before
// is gone either way.
TEST_F(ClipboardX11Test, WhatCannotBeReadOrDecodedGoesAsItsFileOrItsBytes)
{
    // Writes a file into the test's folder and returns its full path. It uses EXPECT because
    // ASSERT cannot stand in a lambda that returns a value.
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    // The length is given because the data holds a zero byte: 3 + 12 + 3 = 18 bytes. Without it
    // the array would end before that zero.
    const QString noise = writeFile(QStringLiteral("broken.png"), QByteArray("\x13\x9c\x01random bytes\xff\x00\x7f", 18));
    const QString text = writeFile(QStringLiteral("notes.jpg"), "not a picture");
    // Its header asks for more memory than any picture may take.
    const QString drawing = writeFile(QStringLiteral("drawing.PNG"), compressedDrawing(1));
    const QString locked = writeFile(QStringLiteral("locked.png"), bytes(png));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Taking the permissions away does not stop a privileged user such as root from reading, so
    // the test tries it. If the file still opens, the last case uses the absent file instead.
    const bool lockedIsUnreadable = !QFile(locked).open(QIODevice::ReadOnly);
    // Neither this file nor the clip below is created, so only the name can tell a picture from a
    // video.
    const QString gone = folder.filePath(QStringLiteral("gone.png"));
    const QString goneClip = folder.filePath(QStringLiteral("gone.mov"));

    struct Case {
        ClipboardMode mode;
        QString file;
        // The only picture type that may be offered, or empty when neither may.
        QString bytesType;
        bool fileURL;
    };
    // An absent picture under imageOnly leaves nothing to offer, while an absent .mov still goes
    // as its URL. The text in notes.jpg goes as image/jpeg, by its name.
    const Case cases[] = {
        {ClipboardMode::fileAndImage, noise, QStringLiteral("image/png"), true},
        {ClipboardMode::imageOnly, noise, QStringLiteral("image/png"), false},
        {ClipboardMode::fileAndImage, text, QStringLiteral("image/jpeg"), true},
        {ClipboardMode::imageOnly, drawing, QStringLiteral("image/png"), false},
        {ClipboardMode::fileAndImage, gone, QString(), true},
        {ClipboardMode::fileOnly, gone, QString(), true},
        {ClipboardMode::imageOnly, gone, QString(), false},
        {ClipboardMode::imageOnly, goneClip, QString(), true},
        {ClipboardMode::fileAndImage, lockedIsUnreadable ? locked : gone, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " mode " + std::to_string(int(c.mode)));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Waits until the other client sees the old text. Only then does its absence after the
        // copy show that the copy replaced it.
        ASSERT_TRUE(waitUntil([] { return readBySecondClient(QStringLiteral("UTF8_STRING")) == "before"; }));
        Clipboard::setMode(c.mode);
        Clipboard::copy(media(c.file));
        const QStringList targets = targetsOffered();
        EXPECT_FALSE(targets.contains(QStringLiteral("UTF8_STRING"))) << "what was there before is gone";
        // Checks both types in every case: with image/png expected, image/jpeg must be absent, and
        // with an empty type both must be.
        for (const QString& type : {QStringLiteral("image/png"), QStringLiteral("image/jpeg")})
            EXPECT_EQ(targets.contains(type), type == c.bytesType) << type.toStdString();
        if (!c.bytesType.isEmpty()) {
            EXPECT_EQ(readBySecondClient(c.bytesType), bytes(c.file)) << "the file's own bytes, unchanged";
        }
        EXPECT_FALSE(targets.contains(QStringLiteral("image/bmp"))) << "nothing decoded";
        const QByteArray uris = readBySecondClient(QStringLiteral("text/uri-list")).trimmed();
        EXPECT_EQ(uris, c.fileURL ? QUrl::fromLocalFile(c.file).toEncoded() : QByteArray());
    }
}

} // namespace
