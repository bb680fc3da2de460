#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QIODevice;

namespace pelmot {

// How far the writer of an MP4 or QuickTime file got, read from the file's top-level boxes alone,
// so that a file cut short can be judged and put right without a decoder and without room for a
// copy.
namespace VideoBoxes {

struct Outline {
    qint64 size = 0;
    // Where the run of boxes read whole from the start ends; `size` when they fill the file.
    qint64 wholeEnd = 0;
    // Where the index ("moov") ends; 0 when it is not among them.
    qint64 indexEnd = 0;
    // Where the first of them that holds samples (an "mdat" with more than its header) ends; 0
    // when none does.
    qint64 samplesEnd = 0;
    // The file is written in fragments, each a "moof" followed by its "mdat".
    bool fragmented = false;
    // Where the last fragment whose header and samples are both whole ends; 0 when none is.
    qint64 wholeFragmentsEnd = 0;
    // The last fragment header read has no samples after it.
    bool openFragment = false;
    // Where a held picture's box (HeldPicture) begins; 0 when the file has none.
    qint64 heldPictureAt = 0;

    bool operator==(const Outline&) const = default;
};

// The picture a live recording shows last while the screen stays still, kept past the file's last
// fragment until its length is known: a fragment can only be written with the length of each of
// its pictures. A file cut short with it is not yet whole; its repair ends the video with it.
struct HeldPicture {
    // Times in 1/timescale seconds.
    quint32 timescale = 0;
    qint64 time = 0;
    // How long the picture has been shown so far: its end once the recording is cut short.
    qint64 shownUntil = 0;
    bool keyFrame = false;
    // The compressed picture, as the track's samples hold it.
    QByteArray data;
};

// A top-level box that ISO files allow anywhere and players pass over.
QByteArray heldPictureBox(const HeldPicture& picture);
// Where in that box `shownUntil` lies (eight bytes, big-endian), so that it can be moved on in place.
constexpr qint64 shownUntilOffset = 36;
// The held picture `file` ends with, if any.
std::optional<HeldPicture> heldPicture(QIODevice& file);

// Reads `file` from its start; a box the file does not hold whole ends the reading.
Outline outline(QIODevice& file);

// Whether a player can show the file as it is: its boxes fill it exactly, its index is there and
// it holds samples, in fragments that are each complete. A fragmented file needs no fragment
// index at its end to play.
bool isPlayable(const Outline& outline);

enum class Trim {
    // Nothing needed cutting.
    playable,
    // Cut back in place to the end of its last whole fragment.
    trimmed,
    // The index is there but not one sample was written whole: nothing in it can be shown.
    noSamples,
    // Without an index, not fragmented, or not to be opened: cutting cannot help.
    cannotCut,
};

// Cuts the fragmented video at `path` back to its last whole fragment, in place, so that it
// plays without needing room for a copy. Nothing else is changed; a link is never followed.
Trim trimToWholeFragments(const QString& path);

} // namespace VideoBoxes

} // namespace pelmot
