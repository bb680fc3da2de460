#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/OptionEnumerations.h"

#include <expected>

class QMimeData;

namespace pelmot {

// Puts a capture on the clipboard in the form the user chose: the image's bytes, its file, or
// both. Videos and GIFs always go as their file.
namespace Clipboard {
ClipboardMode mode();
void setMode(ClipboardMode mode);
// The clipboard contents for `media` under the current mode; an error when the file cannot be
// read, since a clipboard naming a file nobody can open would only fail later, at the paste, and
// when a screenshot's file is no picture that the check of pictures from outside accepts.
std::expected<QMimeData*, CaptureError> mimeData(const CaptureMedia& media);
// Replaces the clipboard's contents; on an error the clipboard keeps what it held.
std::expected<void, CaptureError> copy(const CaptureMedia& media);
} // namespace Clipboard

} // namespace pelmot
