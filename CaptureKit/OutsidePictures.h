#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QImageReader;

namespace pelmot {

// The one check of pictures that come from outside the application, whichever way they come in:
// the editor's open dialogs, pinning a file, the clipboard, a quick-access card (its thumbnail and
// its Copy) for a file another program named, the wallpaper chosen in the settings. Only a few
// raster formats are decoded, judged by content whatever the file is called, and only when the
// size their header declares stays within the largest picture Pelmot makes itself.
namespace OutsidePictures {

struct Format {
    // The decoder's name for the format.
    QLatin1StringView decoder;
    QLatin1StringView mimeType;
    // The file-name patterns an open dialog offers for it.
    QLatin1StringView patterns;
};

// The named filter of every dialog that opens a picture: "Images (*.png *.jpg …)".
QString openFilter();

// The most memory a decoded picture may take, in bytes, as large as the longest scrolling capture
// of a 4K screen; the decoder's allocation limit is the same, and bounds what it allocates where a
// header tells nothing.
qint64 decodedSizeLimit();

// Readies `reader`, which has read nothing yet, to decode by content and turn the picture upright,
// and tells the format it will decode: nothing when the content is none of the accepted formats or
// its header declares a picture over the limit. Only the headers have been read when it returns.
std::optional<Format> accept(QImageReader& reader);

// The format of the picture in the regular file at `path` (a link is followed) as `accept` judges
// it from the headers.
std::optional<Format> fileFormat(const QString& path);

// The accepted picture in the regular file at `path` (a link is followed), or in `bytes`;
// nothing when it is refused or does not decode.
std::optional<QImage> fromFile(const QString& path);
std::optional<QImage> fromData(const QByteArray& bytes);

} // namespace OutsidePictures

} // namespace pelmot
