/*
 * Maps each codec to its raw value, title and longest side, and picks one for a picture's size.
 */
#include "RecordingKit/RecordingOptions.h"

namespace pelmot {

QString CodecInfo::rawValue(RecordingOptions::Codec codec)
{
    return codec == RecordingOptions::Codec::h264 ? QStringLiteral("h264") : QStringLiteral("hevc");
}

std::optional<RecordingOptions::Codec> CodecInfo::fromRawValue(const QString& raw)
{
    // Searching through rawValue keeps both directions in step: a codec added to allCases is found
    // here too.
    for (const auto codec : allCases)
        if (rawValue(codec) == raw)
            return codec;
    return std::nullopt;
}

QString CodecInfo::title(RecordingOptions::Codec codec)
{
    return codec == RecordingOptions::Codec::h264 ? QStringLiteral("H.264") : QStringLiteral("HEVC");
}

int64_t CodecInfo::longestSide(RecordingOptions::Codec codec)
{
    return codec == RecordingOptions::Codec::h264 ? 4096 : 8192;
}

RecordingOptions::Codec CodecInfo::fitting(int64_t side)
{
    // The bound is inclusive: 4096 stays H.264, 4097 becomes HEVC. HEVC's own bound is not checked
    // here.
    return side > longestSide(RecordingOptions::Codec::h264) ? RecordingOptions::Codec::hevc
                                                             : RecordingOptions::Codec::h264;
}

} // namespace pelmot
