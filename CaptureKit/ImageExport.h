#pragma once

#include "CaptureKit/CaptureError.h"
#include "CaptureKit/ImageFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>

namespace pelmot {

// Encodes images as PNG or JPEG, into memory or into a file. Safe to call from any thread.
namespace ImageExport {

// `jpegQuality` runs from 0 to 1 and applies to JPEG only.
std::expected<QByteArray, CaptureError> data(const QImage& image, ImageFormat format, double jpegQuality);

// Writes the encoded image to `path`, replacing a file there (whose mode it keeps; a new file gets
// the mode of any new file under the umask). The file appears complete or not at
// all: the bytes go to a temporary file beside it, which is renamed into place.
std::expected<void, CaptureError> write(const QImage& image, const QString& path, ImageFormat format,
                                        double jpegQuality);

// The PNG encoder's knobs, open so that the benchmark can weigh them; `data` and `write` use
// `PngOptions{}`. On screen content the "up" filter at zlib level 3, in bands compressed side by
// side, gives files as small as Qt's own writer at its default in about a twentieth of the time;
// level 2 saves a few milliseconds more for files 3 to 4 % larger.
struct PngOptions {
    // Values are the format's filter-type bytes.
    enum class Filter { none = 0, sub = 1, up = 2, paeth = 4 };
    int zlibLevel = 3;
    Filter filter = Filter::up;
    // Rows per independently compressed band; bands are compressed in parallel.
    int rowsPerBand = 64;
    bool operator==(const PngOptions&) const = default;
};
// An empty result means the encoder could not run (no memory).
QByteArray encodePNG(const QImage& image, const PngOptions& options = {});

} // namespace ImageExport

} // namespace pelmot
