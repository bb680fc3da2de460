#include "CaptureKit/TextRecognizer.h"

#include "Localization/L10n.h"
#include "Platform/Logging.h"

#include <QThreadPool>
#include <QPainter>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <malloc.h>
#include <omp.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmot::TextRecognizer {

namespace {

// Settings identifiers name a language the way locales do; the engine's data files use
// three-letter codes.
struct LanguageCode {
    const char* identifier;
    const char* language;
    const char* engineCode;
};
constexpr std::array<LanguageCode, 2> languageCodes{{
    {"en-US", "en", "eng"},
    {"uk-UA", "uk", "ukr"},
}};
constexpr const char* defaultEngineCode = "eng";

// Screen text is small; the engine reads it far more reliably when its letters are at least
// twice the size, at the cost of time that stays moderate below this many pixels.
constexpr qint64 upscaleBelowPixels = 4'000'000;
constexpr int screenDotsPerInch = 96;
constexpr std::size_t idleEnginesPerLanguageSet = 2;
// Long enough to span a run of text captures one after another, short enough that an idle tray
// does not keep the models.
constexpr std::chrono::milliseconds idleEngineLifetime = std::chrono::seconds(20);

const char* engineCode(const QString& identifier)
{
    const QString language = identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    for (const LanguageCode& code : languageCodes)
        if (language == QLatin1String(code.language) || language == QLatin1String(code.engineCode))
            return code.engineCode;
    return nullptr;
}

// The engine's way of asking for several languages: "eng+ukr".
std::string joinedCodes(const std::vector<std::string>& codes)
{
    std::string joined;
    for (const std::string& code : codes) {
        if (!joined.empty())
            joined += '+';
        joined += code;
    }
    return joined;
}

std::expected<std::string, CaptureError> engineLanguages(const std::optional<QStringList>& languages)
{
    if (!languages) {
        std::vector<std::string> all;
        for (const LanguageCode& code : languageCodes)
            all.emplace_back(code.engineCode);
        return joinedCodes(all);
    }
    if (languages->isEmpty())
        return std::string(defaultEngineCode);
    std::vector<std::string> codes;
    for (const QString& identifier : *languages) {
        const char* code = engineCode(identifier);
        if (!code)
            return std::unexpected(
                CaptureError(L("Text recognition isn’t available for the language “%@”.", identifier)));
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.emplace_back(code);
    }
    return joinedCodes(codes);
}

// Loading a model takes far longer than reading a screenshot, so idle engines are kept for the
// next call with the same languages. An engine serves one call at a time. Loaded models hold tens
// of megabytes, which a tray utility should not sit on between uses: once no call has come for a
// while, the idle engines are let go and their memory handed back to the system.
class EnginePool {
public:
    static EnginePool& shared()
    {
        // Never destroyed: the engines' own caches are static objects of the recognition library,
        // which may be gone already when our statics are torn down at exit.
        static EnginePool* pool = new EnginePool;
        return *pool;
    }

    std::unique_ptr<tesseract::TessBaseAPI> take(const std::string& languages)
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_inUse;
            auto& idle = m_idle[languages];
            if (!idle.empty()) {
                auto engine = std::move(idle.back());
                idle.pop_back();
                return engine;
            }
        }
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        if (engine->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
            qCWarning(lcCapture) << "text recognition data missing for" << languages.c_str();
            used();
            return nullptr;
        }
        engine->SetVariable("debug_file", "/dev/null");
        return engine;
    }

    void giveBack(const std::string& languages, std::unique_ptr<tesseract::TessBaseAPI> engine)
    {
        engine->Clear();
        {
            const std::lock_guard lock(m_mutex);
            auto& idle = m_idle[languages];
            if (idle.size() < idleEnginesPerLanguageSet)
                idle.push_back(std::move(engine));
        }
        // A surplus engine goes outside the lock: freeing its models takes a while.
        engine.reset();
        used();
    }

    // Marks work the end of the process must not tear the library down under; refused once the
    // process is ending.
    bool beginWork()
    {
        const std::lock_guard lock(m_mutex);
        if (m_ending)
            return false;
        ++m_working;
        return true;
    }

    void endWork()
    {
        const std::lock_guard lock(m_mutex);
        --m_working;
    }

    bool holdForExit()
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
        return m_working > 0;
    }

    void setIdleLifetime(std::chrono::milliseconds lifetime)
    {
        const std::lock_guard lock(m_mutex);
        m_lifetime = lifetime;
        m_wake.notify_all();
    }

    bool hasIdleEngines()
    {
        const std::lock_guard lock(m_mutex);
        return anyIdle();
    }

private:
    void used()
    {
        const std::lock_guard lock(m_mutex);
        --m_inUse;
        m_lastUse = std::chrono::steady_clock::now();
        if (!m_releaser.joinable())
            // Never joined, like the pool that owns it: at exit it sleeps, or is waited for as work.
            m_releaser = std::thread([this] { releaseWhenIdle(); });
        m_wake.notify_all();
    }

    void releaseWhenIdle()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_ending && m_inUse == 0 && anyIdle(); });
            const auto due = m_lastUse + m_lifetime;
            if (std::chrono::steady_clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            auto released = std::exchange(m_idle, {});
            ++m_working;
            lock.unlock();
            released.clear();
            // The engines' dictionaries stay in the library's cache until asked to go, and the
            // allocator keeps freed pages unless told to give them back.
            tesseract::TessBaseAPI::ClearPersistentCache();
            malloc_trim(0);
            lock.lock();
            --m_working;
        }
    }

    bool anyIdle() const
    {
        for (const auto& [languages, idle] : m_idle)
            if (!idle.empty())
                return true;
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::vector<std::unique_ptr<tesseract::TessBaseAPI>>> m_idle;
    int m_inUse = 0;
    int m_working = 0;
    bool m_ending = false;
    std::chrono::steady_clock::time_point m_lastUse;
    std::chrono::milliseconds m_lifetime = idleEngineLifetime;
    std::thread m_releaser;
};

// Recognition has threads of its own: the application joins its shared pool when it ends, and a
// quit must not wait for work whose result nobody needs, such as the warm-up's.
QThreadPool& recognitionThreads()
{
    // Never destroyed: destroying it would wait for the running recognitions after all.
    static QThreadPool* threads = new QThreadPool;
    return *threads;
}

// Grey pixels on white: transparent areas would otherwise read as black.
QImage preparedForEngine(const QImage& image, int& dotsPerInch)
{
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    dotsPerInch = screenDotsPerInch;
    if (qint64(image.width()) * image.height() * 4 <= upscaleBelowPixels) {
        opaque = opaque.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        dotsPerInch *= 2;
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

QStringList readLines(tesseract::TessBaseAPI& engine)
{
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (!iterator)
        return lines;
    do {
        const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        QString line = QString::fromUtf8(text.get());
        // The engine ends every line with its own line break; that is layout, not text.
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines.append(line);
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

// The engine measures in pixels of its own copy, `scale` of which make one pixel of the caller's.
Rect boxInImage(const tesseract::ResultIterator& iterator, tesseract::PageIteratorLevel level, double scale)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!iterator.BoundingBox(level, &left, &top, &right, &bottom))
        return Rect::null();
    return Rect(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale);
}

std::vector<RecognizedLine> readLineBoxes(tesseract::TessBaseAPI& engine, double scale)
{
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (!iterator || iterator->Empty(tesseract::RIL_SYMBOL))
        return lines;
    do {
        // Pictures and rules found by the layout analysis are not text, whatever the engine
        // makes of them.
        if (!PTIsTextType(iterator->BlockType()))
            continue;
        if (lines.empty() || iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.push_back({QString(), boxInImage(*iterator, tesseract::RIL_TEXTLINE, scale), {}});
        } else if (iterator->IsAtBeginningOf(tesseract::RIL_WORD)) {
            lines.back().text += QLatin1Char(' ');
            lines.back().characterBoxes.push_back(Rect::null());
        }
        const std::unique_ptr<char[]> symbol(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!symbol)
            continue;
        const QString text = QString::fromUtf8(symbol.get());
        const Rect box = boxInImage(*iterator, tesseract::RIL_SYMBOL, scale);
        lines.back().text += text;
        lines.back().characterBoxes.insert(lines.back().characterBoxes.end(), text.size(), box);
    } while (iterator->Next(tesseract::RIL_SYMBOL));
    return lines;
}

// Takes an engine for the languages, lets it recognise the image with the given layout analysis and
// hands it to `read` with the factor from the caller's pixels to the engine's.
template <typename Result>
std::expected<Result, CaptureError> withEngineOver(const QImage& image, const std::optional<QStringList>& languages,
                                                   tesseract::PageSegMode layout,
                                                   const std::function<Result(tesseract::TessBaseAPI&, double)>& read)
{
    const auto codes = engineLanguages(languages);
    if (!codes)
        return std::unexpected(codes.error());
    if (image.isNull())
        return Result();

    // The engine's worker threads spin while they wait; on a busy machine a full team of them
    // makes a one-second recognition take a minute. Letting the runtime size the team by the
    // load keeps it fast on an idle desktop and sane on a loaded one.
    omp_set_dynamic(1);

    auto engine = EnginePool::shared().take(*codes);
    if (!engine)
        return std::unexpected(CaptureError(L("Text recognition isn’t available.")));

    int dotsPerInch = 0;
    const QImage pixels = preparedForEngine(image, dotsPerInch);
    engine->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 1, int(pixels.bytesPerLine()));
    engine->SetSourceResolution(dotsPerInch);
    engine->SetPageSegMode(layout);
    if (engine->Recognize(nullptr) != 0) {
        EnginePool::shared().giveBack(*codes, std::move(engine));
        return std::unexpected(CaptureError(L("Text recognition failed.")));
    }
    Result result = read(*engine, double(dotsPerInch) / screenDotsPerInch);
    EnginePool::shared().giveBack(*codes, std::move(engine));
    return result;
}

} // namespace

std::expected<QString, CaptureError> recognizeBlocking(const QImage& image, bool keepLineBreaks,
                                                       const std::optional<QStringList>& languages)
{
    return withEngineOver<QString>(image, languages, tesseract::PSM_SINGLE_BLOCK,
                                   [&](tesseract::TessBaseAPI& engine, double) {
        return readLines(engine).join(keepLineBreaks ? QStringLiteral("\n") : QStringLiteral(" "));
    });
}

std::expected<std::vector<RecognizedLine>, CaptureError>
recognizeLineBoxesBlocking(const QImage& image, const std::optional<QStringList>& languages)
{
    // Boxes must follow the columns of a screen (windows side by side, a side bar beside a page),
    // so the engine finds the text blocks first instead of reading the picture as one block.
    return withEngineOver<std::vector<RecognizedLine>>(image, languages, tesseract::PSM_AUTO, &readLineBoxes);
}

QCoro::Task<std::expected<QString, CaptureError>> recognize(QImage image, bool keepLineBreaks,
                                                           std::optional<QStringList> languages)
{
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    QFuture<std::expected<QString, CaptureError>> work = QtConcurrent::run(
        &recognitionThreads(), [image, keepLineBreaks, languages]() -> std::expected<QString, CaptureError> {
            if (!EnginePool::shared().beginWork())
                return std::unexpected(CaptureError(L("Text recognition isn’t available.")));
            auto text = recognizeBlocking(image, keepLineBreaks, languages);
            EnginePool::shared().endWork();
            return text;
        });
    co_return co_await work;
}

void setIdleEngineLifetime(std::chrono::milliseconds lifetime)
{
    EnginePool::shared().setIdleLifetime(lifetime);
}

bool holdsLoadedModels()
{
    return EnginePool::shared().hasIdleEngines();
}

bool holdForExit()
{
    return EnginePool::shared().holdForExit();
}

QStringList supportedRecognitionLanguages()
{
    static const QStringList supported = [] {
        QStringList identifiers;
        // The engine lists what its data folder holds only once it is loaded; it is kept for the
        // first recognition afterwards.
        auto engine = EnginePool::shared().take(defaultEngineCode);
        if (!engine)
            return identifiers;
        std::vector<std::string> installed;
        engine->GetAvailableLanguagesAsVector(&installed);
        EnginePool::shared().giveBack(defaultEngineCode, std::move(engine));
        for (const LanguageCode& code : languageCodes)
            if (std::find(installed.begin(), installed.end(), code.engineCode) != installed.end())
                identifiers.append(QString::fromLatin1(code.identifier));
        return identifiers;
    }();
    return supported;
}

} // namespace pelmot::TextRecognizer
