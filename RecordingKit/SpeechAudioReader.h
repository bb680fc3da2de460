#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <span>

namespace pelmot {

// Every sound track of a media file, decoded and mixed down to the recogniser's 16 kHz mono.
class SpeechAudioReader {
public:
    enum class Outcome { read, noSound };
    // Takes the mixed samples in order; false stops the reading.
    using Sink = std::function<bool(std::span<const float>)>;

    // Fails with the library's own description of what went wrong.
    static std::expected<Outcome, QString> read(const QString& path, const Sink& sink);
};

} // namespace pelmot
