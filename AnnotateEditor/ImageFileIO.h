#pragma once

#include "Platform/AtomicFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>
#include <optional>

namespace pelmot {

struct ImageFileError {
    // Already passed through L().
    QString message;
};

// An image file type by its MIME name ("image/png").
struct ImageFileType {
    QString mimeName;

    bool operator==(const ImageFileType&) const = default;

    static ImageFileType png() { return {QStringLiteral("image/png")}; }
    static ImageFileType jpeg() { return {QStringLiteral("image/jpeg")}; }
    // Written with lossy compression at quality 0.9.
    bool isLossy() const;
};

// The editor's only door to image files: reading a file upright with the point scale its
// resolution implies, encoding a flattened image with matching resolution, and choosing the type
// to write for a file name.
namespace ImageFileIO {
struct Loaded {
    // The first image, turned upright by its orientation tag.
    QImage image;
    // Pixels per point from the horizontal resolution; none unless it states more than 72.5 dpi.
    std::optional<double> pointScale;
    // How many images the file holds (animations, multi-page files).
    int frameCount = 1;
};

// The type to write for a file name: its extension's image type when it can be encoded, else PNG.
ImageFileType type(const QString& path);
// Fails with "Can’t open %@." and the file name, also when the picture from outside is refused
// (OutsidePictures).
std::expected<Loaded, ImageFileError> load(const QString& path);
// Encoding and writing read no interface state, so a long picture is written on a worker thread.
// The resolution is written into `image` itself, so an image handed over with std::move is encoded
// without a copy of its pixels. None when the picture cannot be encoded in the type.
std::optional<QByteArray> encoded(QImage image, const ImageFileType& type, double pointScale);
// Why a picture was not written: it could not be encoded, or the file system refused (`file`).
struct WriteFailure {
    std::optional<platform::FileError> file;
};
// Writes the encoded picture through a temporary name; a file written over keeps its permissions,
// a new one is made with `newFileMode`.
std::expected<void, WriteFailure> write(QImage image, const QString& path, const ImageFileType& type, double pointScale,
                                        mode_t newFileMode);
// The type in which the opened file is written over: as type() gives it, PNG where the extension
// names no type that can be encoded. An error when the file holds several images, since writing
// it would drop all but one.
std::expected<ImageFileType, ImageFileError> typeForSavingOver(const QString& path, const Loaded& opened);

// The horizontal resolution a PNG or JPEG file states, in dots per inch.
std::optional<double> statedDotsPerInch(const QByteArray& bytes);
} // namespace ImageFileIO

} // namespace pelmot
