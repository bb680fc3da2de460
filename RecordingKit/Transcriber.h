#pragma once

#include "RecordingKit/RecordingError.h"
#include "RecordingKit/SpeechRecognizer.h"
#include "RecordingKit/Transcript.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include <QStringList>

namespace pelmot {

// A recording's sound as a timed transcript, recognised on this machine.
class Transcriber {
public:
    // Whether speech can be recognised. Nobody is asked on this desktop: recognition is possible
    // exactly where a model is installed for the language a transcription would use.
    enum class Permission { authorized, denied };

    // A recogniser for a locale name such as "en_US" or "en-US", or none when its language has no
    // model.
    using RecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>(const QString& localeName)>;
    // Whether a model for the language of a locale name is installed.
    using ModelCheck = std::function<bool(const QString& localeName)>;

    // The locales a recogniser is looked for, in order: `localeName` when given, the user's first
    // preferred language, the current locale, and last the system's own recogniser's.
    static QStringList candidateLocales(const std::optional<QString>& localeName);
    // The recogniser for the first candidate locale that has one.
    static std::unique_ptr<SpeechRecognizer> recognizer(const std::optional<QString>& localeName,
                                                        const RecognizerFactory& make = defaultFactory());
    // Read afresh at every call, so a model installed meanwhile counts.
    static Permission permission(const std::optional<QString>& localeName,
                                 const ModelCheck& installed = defaultModelCheck());

    // `localeName` absent lets the user's own languages decide. Blocks for as long as the
    // recognition takes, so it belongs off the main thread. Ends early, failing, when `stop` is
    // requested or the file is deleted. A file without a sound track is answered without making a
    // recogniser; `installed` must agree with `make` on which locales have a model.
    static std::expected<Transcript, RecordingError> transcribe(const QString& path,
                                                                const std::optional<QString>& localeName,
                                                                std::stop_token stop = {},
                                                                const RecognizerFactory& make = defaultFactory(),
                                                                const ModelCheck& installed = defaultModelCheck());
    static RecognizerFactory defaultFactory();
    static ModelCheck defaultModelCheck();
};

} // namespace pelmot
