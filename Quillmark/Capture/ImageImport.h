#pragma once

#include <QImage>

#include <optional>

class QMimeData;

namespace pelmot {

// The picture on the clipboard, which another program may have put there in any form; an encoded
// one passes the check of pictures from outside (OutsidePictures).
namespace ImageImport {

// The first image `data` offers in an encoded form (PNG first) that passes the check.
std::optional<QImage> fromMimeData(const QMimeData* data);
// The system clipboard's image as above, else the picture this process itself put there.
std::optional<QImage> fromClipboard();

} // namespace ImageImport

} // namespace pelmot
