#pragma once

// Internal to RecordingKit.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace pelmot::RepeatedPicture {

// An H.264 picture that shows the key frame before it once more: a P slice in which every
// macroblock is skipped, made from the stream's parameter sets (`parameterSets`: its SPS and PPS,
// each after a start code, as the encoder gives them) instead of by the encoder. The encoder would
// take a second set of picture buffers for it, several megabytes to fault in and clear, for a
// picture that costs a few dozen bytes. With a start code, as the encoder's own pictures come;
// nothing when `keyFrame` (the encoded picture before it) is no IDR picture, or for a stream coded
// otherwise than an encoder without B-frames codes a screen (interlacing, scaling lists, slice
// groups, variable-length coding, picture order counts of their own, separate colour planes,
// redundant pictures).
std::optional<QByteArray> afterKeyFrame(QByteArrayView parameterSets, QByteArrayView keyFrame);

} // namespace pelmot::RepeatedPicture
