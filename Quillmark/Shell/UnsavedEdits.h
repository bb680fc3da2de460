#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace pelmot {

namespace platform {
class Defaults;
}

// The annotation editors' unsaved edits at an end where nobody could be asked about them (a
// termination signal): each edited picture becomes a new capture in the private media folder, the
// file the editor opened left as it was, and the next start says so.
namespace UnsavedEdits {

// An open editor's picture with its unsaved changes, and the file it opened.
struct Edited {
    QString original;
    QImage picture;
};
// Every open editor's that has unsaved changes, drawn as saving would draw it.
std::vector<Edited> pictures();

// Writes each picture into the media folder as a new file and returns the captures for the history
// to list. A process killed meanwhile still finds each written picture listed at its next start,
// as an unindexed capture of the media folder is.
QList<CaptureMedia> keep(const std::vector<Edited>& edited, platform::Defaults& defaults);

// What the last end kept, told once: nothing when it kept nothing.
std::optional<CaptureError> takeNews(platform::Defaults& defaults);

} // namespace UnsavedEdits

} // namespace pelmot
