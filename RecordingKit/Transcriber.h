#pragma once

#include "RecordingKit/RecordingError.h"
#include "RecordingKit/SpeechRecognizer.h"
#include "RecordingKit/Transcript.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelmot {

// A recording's sound as a timed transcript, recognised on this machine.
class Transcriber {
public:
    // A recogniser for a locale name such as "en_US", or none when its language has no model.
    using RecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>(const QString& localeName)>;

    // `localeName` absent lets the user's own languages decide. Blocks for as long as the
    // recognition takes, so it belongs off the main thread. Ends early, failing, when `stop` is
    // requested or the file is deleted.
    static std::expected<Transcript, RecordingError> transcribe(const QString& path,
                                                                const std::optional<QString>& localeName,
                                                                std::stop_token stop = {},
                                                                const RecognizerFactory& make = defaultFactory());
    static RecognizerFactory defaultFactory();
};

} // namespace pelmot
