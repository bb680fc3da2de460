#include "RecordingKit/SphinxRecognizer.h"

#include "Localization/L10n.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace pelmot {

namespace {

constexpr double framesPerSecond = 100.0;

QString modelFile(const char* name)
{
    return QStringLiteral(PELMOT_SPEECH_MODEL_DIR "/en-us/") + QLatin1StringView(name);
}

// Pronunciation variants come back as "word(2)"; the reader wants the word.
QString plainWord(const char* word)
{
    QString text = QString::fromUtf8(word);
    if (const qsizetype bracket = text.indexOf(u'('); bracket > 0 && text.endsWith(u')'))
        text.truncate(bracket);
    return text;
}

// Silence, breath and noise fillers are marked with angle or square brackets.
bool isFiller(const char* word)
{
    return word[0] == '<' || word[0] == '[';
}

} // namespace

struct SphinxRecognizer::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    ~Decoder()
    {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

bool SphinxRecognizer::hasModel(const QString& localeName)
{
    return QLocale(localeName).language() == QLocale::English && QFileInfo::exists(modelFile("en-us"));
}

std::unique_ptr<SpeechRecognizer> SphinxRecognizer::make(const QString& localeName)
{
    if (!hasModel(localeName))
        return nullptr;
    // The library otherwise writes pages of progress to the terminal.
    err_set_logfp(nullptr);
    auto decoder = std::make_unique<Decoder>();
    const QByteArray hmm = modelFile("en-us").toUtf8();
    const QByteArray lm = modelFile("en-us.lm.bin").toUtf8();
    const QByteArray dict = modelFile("cmudict-en-us.dict").toUtf8();
    // Word times are frame counts: the front end's silence removal (on by default here) would drop
    // the quiet frames before they are counted, pulling every later word toward the start and
    // closing the pauses that end segments. Every frame is decoded instead; without the half-bit
    // of noise that dithering adds, a stretch of exact zeros (a muted input) is heard as a word.
    // A fixed seed keeps the transcript of one file the same from run to run.
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                  dict.constData(), "-remove_silence", "no", "-dither", "yes", "-seed", "1",
                                  "-logfn", "/dev/null", nullptr);
    if (!decoder->config)
        return nullptr;
    decoder->decoder = ps_init(decoder->config);
    if (!decoder->decoder)
        return nullptr;
    return std::unique_ptr<SpeechRecognizer>(new SphinxRecognizer(std::move(decoder)));
}

SphinxRecognizer::SphinxRecognizer(std::unique_ptr<Decoder> decoder) : m_decoder(std::move(decoder)) {}

SphinxRecognizer::~SphinxRecognizer() = default;

std::expected<std::vector<TranscriptSegmenter::Word>, RecordingError>
SphinxRecognizer::recognize(std::span<const float> samples, double offset)
{
    std::vector<TranscriptSegmenter::Word> words;
    if (samples.empty())
        return words;
    std::vector<int16> pcm(samples.size());
    std::ranges::transform(samples, pcm.begin(), [](float sample) {
        return int16(std::lround(std::clamp(std::isnan(sample) ? 0.0f : sample, -1.0f, 1.0f) * 32767.0f));
    });
    ps_decoder_t* ps = m_decoder->decoder;
    if (ps_start_utt(ps) < 0 || ps_process_raw(ps, pcm.data(), pcm.size(), FALSE, TRUE) < 0 || ps_end_utt(ps) < 0)
        return std::unexpected(RecordingError(L("Speech recognition isn’t available right now.")));
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (!word || isFiller(word))
            continue;
        int first = 0;
        int last = 0;
        ps_seg_frames(seg, &first, &last);
        words.push_back({offset + first / framesPerSecond, (last - first + 1) / framesPerSecond, plainWord(word)});
    }
    return words;
}

} // namespace pelmot
