#pragma once

#include "RecordingKit/SpeechRecognizer.h"

#include <memory>
#include <optional>

namespace pelmot {

// The English acoustic and language model installed with the system. Nothing leaves the machine.
class SphinxRecognizer final : public SpeechRecognizer {
public:
    // None when no model is installed for the language of `localeName` (such as "en_US").
    static std::unique_ptr<SpeechRecognizer> make(const QString& localeName);
    static bool hasModel(const QString& localeName);
    // The locale of the one model the system installs.
    static QString defaultLocale() { return QStringLiteral("en_US"); }
    ~SphinxRecognizer() override;

    QString language() const override { return QStringLiteral("en"); }
    std::expected<std::vector<TranscriptSegmenter::Word>, RecordingError>
    recognize(std::span<const float> samples, double offset) override;

private:
    struct Decoder;
    explicit SphinxRecognizer(std::unique_ptr<Decoder> decoder);
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace pelmot
