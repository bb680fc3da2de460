#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/OptionEnumerations.h"

#include <memory>

class QMimeData;

namespace pelmot {

// Puts a capture on the clipboard in the form the user chose: the image's bytes, its file, or
// both. Videos and GIFs always go as their file.
namespace Clipboard {
ClipboardMode mode();
void setMode(ClipboardMode mode);
// The clipboard contents for `media` under the current mode. A screenshot whose file cannot be
// read goes as its file alone, or as nothing in the image-only mode; one whose bytes are no
// picture that the check of pictures from outside accepts goes as those bytes, never decoded.
std::unique_ptr<QMimeData> mimeData(const CaptureMedia& media);
// Replaces the clipboard's contents. Copying never fails aloud: whatever could be had goes.
void copy(const CaptureMedia& media);
} // namespace Clipboard

} // namespace pelmot
