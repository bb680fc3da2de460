#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <span>

namespace pelmot {

// Every sound track of a media file, decoded and mixed down to the recogniser's 16 kHz mono.
class SpeechAudioReader {
public:
    // Takes the mixed samples in order; false stops the reading.
    using Sink = std::function<bool(std::span<const float>)>;

    // A file without sound gives no samples. Fails with the library's own description of what
    // went wrong.
    static std::expected<void, QString> read(const QString& path, const Sink& sink);
    // Whether the file has a sound track, from its header alone.
    static std::expected<bool, QString> hasSound(const QString& path);
};

} // namespace pelmot
