#include "RecordingKit/Transcriber.h"

#include "Localization/L10n.h"
#include "RecordingKit/SpeechAudioReader.h"
#include "RecordingKit/SpeechChunker.h"
#include "RecordingKit/SphinxRecognizer.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace pelmot {

namespace {

// Ten seconds of sound.
constexpr int64_t deletionLookInterval = int64_t(SpeechRecognizer::sampleRate) * 10;

RecordingError unavailable() { return RecordingError(L("Speech recognition isn’t available for this language.")); }

// The language code of a locale name, "en" for one that names no language.
QString languageCode(const QString& localeName)
{
    const QLocale::Language language = QLocale(localeName).language();
    const QString code = language == QLocale::C || language == QLocale::AnyLanguage ? QString()
                                                                                    : QLocale::languageToCode(language);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

} // namespace

QStringList Transcriber::candidateLocales(const std::optional<QString>& localeName)
{
    QStringList candidates;
    if (localeName)
        candidates << *localeName;
    if (const QStringList preferred = QLocale::system().uiLanguages(); !preferred.isEmpty())
        candidates << preferred.front();
    candidates << QLocale::system().name();
    // Whatever language the user's settings name, the system's own recogniser still listens.
    candidates << SphinxRecognizer::defaultLocale();
    return candidates;
}

std::unique_ptr<SpeechRecognizer> Transcriber::recognizer(const std::optional<QString>& localeName,
                                                          const RecognizerFactory& make)
{
    for (const QString& candidate : candidateLocales(localeName))
        if (auto recognizer = make(candidate))
            return recognizer;
    return nullptr;
}

Transcriber::Permission Transcriber::permission(const std::optional<QString>& localeName, const ModelCheck& installed)
{
    return std::ranges::any_of(candidateLocales(localeName), installed) ? Permission::authorized : Permission::denied;
}

Transcriber::RecognizerFactory Transcriber::defaultFactory()
{
    return &SphinxRecognizer::make;
}

Transcriber::ModelCheck Transcriber::defaultModelCheck()
{
    return &SphinxRecognizer::hasModel;
}

std::expected<Transcript, RecordingError> Transcriber::transcribe(const QString& path,
                                                                  const std::optional<QString>& localeName,
                                                                  std::stop_token stop, const RecognizerFactory& make,
                                                                  const ModelCheck& installed)
{
    const QStringList candidates = candidateLocales(localeName);
    const auto modelled = std::ranges::find_if(candidates, installed);
    if (modelled == candidates.end())
        return std::unexpected(unavailable());
    const auto cantRead = [&] { return RecordingError(L("Can’t read the sound of %@.", QFileInfo(path).fileName())); };
    // Loading a model costs a good part of a CPU second, and a recording without sound, the
    // default, has nothing to recognise.
    const auto sound = SpeechAudioReader::hasSound(path);
    if (!sound)
        return std::unexpected(cantRead());
    if (!*sound)
        return Transcript(languageCode(*modelled), {});
    const std::unique_ptr<SpeechRecognizer> recognizer = Transcriber::recognizer(localeName, make);
    if (!recognizer)
        return std::unexpected(unavailable());
    const QString language = recognizer->language().isEmpty() ? QStringLiteral("en") : recognizer->language();
    SpeechChunker chunker(*recognizer);
    std::optional<RecordingError> failure;
    // An open file outlives its deletion, so the name is looked for now and then.
    const auto cancelled = [&] { return stop.stop_requested() || !QFileInfo::exists(path); };
    const auto cancellation = [] { return RecordingError(L("The transcription was cancelled.")); };
    int64_t samplesSinceLook = 0;
    const auto read = SpeechAudioReader::read(path, [&](std::span<const float> samples) {
        samplesSinceLook += int64_t(samples.size());
        const bool look = samplesSinceLook > deletionLookInterval;
        if (look)
            samplesSinceLook = 0;
        if (stop.stop_requested() || (look && cancelled()))
            failure = cancellation();
        else if (auto done = chunker.append(samples); !done)
            failure = done.error();
        return !failure;
    });
    if (failure)
        return std::unexpected(*failure);
    if (!read)
        return std::unexpected(cantRead());
    // The last stretch, all of a short recording, is the longest work left: it is not started for
    // a recording deleted or a request stopped meanwhile.
    if (cancelled())
        return std::unexpected(cancellation());
    auto words = chunker.finish();
    if (!words)
        return std::unexpected(words.error());
    return Transcript(language, TranscriptSegmenter::segments(*words, 0.8, 6.0, 12.0));
}

} // namespace pelmot
