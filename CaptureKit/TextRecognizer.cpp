#include "CaptureKit/TextRecognizer.h"

#include "CaptureKit/TextRecognitionHelper.h"
#include "CaptureKit/TextRecognitionMessages.h"
#include "Localization/L10n.h"
#include "Platform/HelperProcess.h"
#include "Platform/Logging.h"
#include "Platform/ProgramMode.h"

#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmot::TextRecognizer {

namespace {

constexpr const char* helperMode = "--recognize-text";
// Any program that recognises text can also be its helper.
const platform::ProgramMode helperProgramMode(helperMode, &TextRecognitionHelper::run);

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

constexpr std::size_t idleHelpersPerLanguageSet = 2;
// Long enough to span a run of text captures one after another, short enough that an idle tray
// does not keep the models.
constexpr std::chrono::milliseconds idleHelperLifetime = std::chrono::seconds(20);

const char* engineCode(const QString& identifier)
{
    const QString language = identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    for (const LanguageCode& code : languageCodes)
        if (language == QLatin1String(code.language) || language == QLatin1String(code.engineCode))
            return code.engineCode;
    return nullptr;
}

// The engine's way of asking for several languages: "eng+ukr".
std::expected<QByteArray, CaptureError> engineLanguages(const std::optional<QStringList>& languages)
{
    QByteArrayList codes;
    if (!languages) {
        for (const LanguageCode& code : languageCodes)
            codes.append(code.engineCode);
    } else if (languages->isEmpty()) {
        codes.append(defaultEngineCode);
    }
    for (const QString& identifier : languages.value_or(QStringList())) {
        const char* code = engineCode(identifier);
        if (!code)
            return std::unexpected(
                CaptureError(L("Text recognition isn’t available for the language “%@”.", identifier)));
        if (!codes.contains(code))
            codes.append(code);
    }
    return codes.join('+');
}

// Loading a model takes far longer than reading a screenshot, so idle helpers, each with the
// models of its languages loaded, are kept for the next call with the same languages. A helper
// serves one call at a time. Loaded models hold tens of megabytes, which a tray utility should not
// sit on between uses: once no call has come for a while, the idle helpers end, and with them
// everything the engine held.
class HelperPool {
public:
    static HelperPool& shared()
    {
        // Never destroyed: a recognition may still wait on its helper while the process ends.
        static HelperPool* pool = new HelperPool;
        return *pool;
    }

    // An idle helper for the languages, or a new one; nothing when none can start.
    std::unique_ptr<platform::HelperProcess> take(const QByteArray& languages)
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_inUse;
            auto& idle = m_idle[languages];
            if (!idle.empty()) {
                auto helper = std::move(idle.back());
                idle.pop_back();
                return helper;
            }
        }
        auto helper = platform::HelperProcess::start(helperMode);
        if (!helper) {
            qCWarning(lcCapture) << "text recognition could not start:" << helper.error();
            used();
            return nullptr;
        }
        return std::move(*helper);
    }

    // Keeps `helper` for the next call with the same languages; null for a helper that failed,
    // which is of no use to the next call either.
    void giveBack(const QByteArray& languages, std::unique_ptr<platform::HelperProcess> helper)
    {
        {
            const std::lock_guard lock(m_mutex);
            auto& idle = m_idle[languages];
            if (helper && idle.size() < idleHelpersPerLanguageSet)
                idle.push_back(std::move(helper));
        }
        // A surplus helper ends outside the lock: it is waited for.
        helper.reset();
        used();
    }

    void setIdleLifetime(std::chrono::milliseconds lifetime)
    {
        const std::lock_guard lock(m_mutex);
        m_lifetime = lifetime;
        m_wake.notify_all();
    }

    bool hasIdleHelpers()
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
            // Never joined, like the pool that owns it: at exit it sleeps.
            m_releaser = std::thread([this] { releaseWhenIdle(); });
        m_wake.notify_all();
    }

    void releaseWhenIdle()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_inUse == 0 && anyIdle(); });
            const auto due = m_lastUse + m_lifetime;
            if (std::chrono::steady_clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            // Under the lock, so that no helper counts as gone before it is: an idle one waits
            // for its next request and ends at once.
            m_idle.clear();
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
    std::map<QByteArray, std::vector<std::unique_ptr<platform::HelperProcess>>> m_idle;
    int m_inUse = 0;
    std::chrono::steady_clock::time_point m_lastUse;
    std::chrono::milliseconds m_lifetime = idleHelperLifetime;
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

// Hands the request to a helper for its languages and gives the helper back once it has answered.
std::expected<RecognitionReply, CaptureError> askHelper(const RecognitionRequest& request)
{
    auto helper = HelperPool::shared().take(request.engineLanguages);
    if (!helper)
        return std::unexpected(CaptureError(L("Text recognition isn’t available.")));
    std::optional<RecognitionReply> reply;
    if (helper->socket().send(RecognitionMessages::encode(request))) {
        if (const auto message = helper->socket().receive(RecognitionMessages::maxLength))
            reply = RecognitionMessages::decodeReply(*message);
    }
    if (!reply || reply->outcome == RecognitionOutcome::unavailable) {
        helper.reset();
        HelperPool::shared().giveBack(request.engineLanguages, nullptr);
        if (!reply) {
            qCWarning(lcCapture) << "the text recognition helper ended without an answer";
            return std::unexpected(CaptureError(L("Text recognition failed.")));
        }
        qCWarning(lcCapture) << "text recognition data missing for" << request.engineLanguages;
        return std::unexpected(CaptureError(L("Text recognition isn’t available.")));
    }
    HelperPool::shared().giveBack(request.engineLanguages, std::move(helper));
    if (reply->outcome == RecognitionOutcome::failed)
        return std::unexpected(CaptureError(L("Text recognition failed.")));
    return std::move(*reply);
}

// The lines of the image, or an error for languages the recogniser does not know.
std::expected<std::vector<RecognizedLine>, CaptureError> readImage(const QImage& image,
                                                                   const std::optional<QStringList>& languages,
                                                                   RecognitionTask task)
{
    const auto codes = engineLanguages(languages);
    if (!codes)
        return std::unexpected(codes.error());
    if (image.isNull())
        return std::vector<RecognizedLine>();
    auto reply = askHelper({task, *codes, image});
    if (!reply)
        return std::unexpected(reply.error());
    return std::move(reply->lines);
}

} // namespace

std::expected<QString, CaptureError> recognizeBlocking(const QImage& image, bool keepLineBreaks,
                                                       const std::optional<QStringList>& languages)
{
    const auto lines = readImage(image, languages, RecognitionTask::readText);
    if (!lines)
        return std::unexpected(lines.error());
    QStringList texts;
    for (const RecognizedLine& line : *lines)
        texts.append(line.text);
    return texts.join(keepLineBreaks ? QStringLiteral("\n") : QStringLiteral(" "));
}

std::expected<std::vector<RecognizedLine>, CaptureError>
recognizeLineBoxesBlocking(const QImage& image, const std::optional<QStringList>& languages)
{
    return readImage(image, languages, RecognitionTask::readLineBoxes);
}

QCoro::Task<std::expected<QString, CaptureError>> recognize(QImage image, bool keepLineBreaks,
                                                           std::optional<QStringList> languages)
{
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    QFuture<std::expected<QString, CaptureError>> work = QtConcurrent::run(
        &recognitionThreads(), [image, keepLineBreaks, languages] {
            return recognizeBlocking(image, keepLineBreaks, languages);
        });
    co_return co_await work;
}

void prepare(std::optional<QStringList> languages)
{
    recognitionThreads().start([languages] {
        // Asking a helper anything loads its models.
        if (const auto codes = engineLanguages(languages))
            (void)askHelper({RecognitionTask::listLanguages, *codes, {}});
    });
}

void setIdleEngineLifetime(std::chrono::milliseconds lifetime)
{
    HelperPool::shared().setIdleLifetime(lifetime);
}

bool holdsLoadedModels()
{
    return HelperPool::shared().hasIdleHelpers();
}

QStringList supportedRecognitionLanguages()
{
    static const QStringList supported = [] {
        QStringList identifiers;
        // The engine lists what its data folder holds only once it is loaded. Asked with every
        // language, as the launch's warm-up and a text capture left to choose are, it reuses
        // their helper, or leaves one for them.
        const auto reply = askHelper({RecognitionTask::listLanguages, engineLanguages(std::nullopt).value(), {}});
        if (!reply)
            return identifiers;
        for (const LanguageCode& code : languageCodes)
            if (reply->installedLanguages.contains(QLatin1String(code.engineCode)))
                identifiers.append(QString::fromLatin1(code.identifier));
        return identifiers;
    }();
    return supported;
}

} // namespace pelmot::TextRecognizer
