#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"

#include <QList>

#include <optional>

namespace pelmot {

namespace platform {
class Defaults;
}

// The annotation editors' unsaved edits at an end where nobody could be asked about them (a
// termination signal): each edited picture becomes a new capture in the private media folder, the
// file the editor opened left as it was, and the next start says so.
namespace UnsavedEdits {

// Writes every open editor's unsaved picture into the media folder and returns the captures for
// the history to list. A process killed meanwhile still finds each written picture listed at its
// next start, as an unindexed capture of the media folder is.
QList<CaptureMedia> keep(platform::Defaults& defaults);

// What the last end kept, told once: nothing when it kept nothing.
std::optional<CaptureError> takeNews(platform::Defaults& defaults);

} // namespace UnsavedEdits

} // namespace pelmot
