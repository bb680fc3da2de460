#include "Quillmark/Recording/TranscriptStore.h"

#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"
#include "RecordingKit/Transcriber.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

namespace pelmot {

namespace {

// Keeps the cache file's name well inside the 255 bytes a file name may take, whatever the
// recording is called.
constexpr qsizetype nameBytes = 150;

QString shortened(QString name)
{
    while (name.toUtf8().size() > nameBytes)
        name.chop(name.size() > 1 && name[name.size() - 1].isLowSurrogate() ? 2 : 1);
    return name;
}

// Transcriptions take minutes of every core they get; they run one at a time and give way to the
// rest of the system, the recorder above all.
QThreadPool& transcriptionThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}

void lowerThisThreadsPriority()
{
    // On Linux the nice value belongs to the thread named by its id; 0 names the calling one.
    setpriority(PRIO_PROCESS, 0, 10);
}

} // namespace

TranscriptStore::TranscriptStore(QString cacheFolder, Transcribe transcribe)
    : m_folder(std::move(cacheFolder)), m_transcribe(std::move(transcribe))
{
}

TranscriptStore& TranscriptStore::shared()
{
    static TranscriptStore* store = [] {
        auto* made = new TranscriptStore(HistoryPersistence::folder() + QStringLiteral("/Transcripts"),
                                         [](const QString& path, const std::optional<QString>& language,
                                            std::stop_token stop) {
                                             return Transcriber::transcribe(path, language, std::move(stop));
                                         });
        if (auto* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, made, &TranscriptStore::cancelAll);
        return made;
    }();
    return *store;
}

std::optional<QString> TranscriptStore::key(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (!url.isLocalFile() || !info.isFile())
        return std::nullopt;
    // Name and size, not the folder: a recording moved elsewhere keeps its transcript.
    return shortened(info.fileName().replace(u'/', u'_')) + u'-' + QString::number(info.size());
}

QString TranscriptStore::cacheFile(const QString& key) const
{
    return m_folder + u'/' + key + QStringLiteral(".json");
}

std::optional<Transcript> TranscriptStore::cached(const QUrl& url) const
{
    const auto name = key(url);
    if (!name)
        return std::nullopt;
    QFile file(cacheFile(*name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto transcript = Transcript::fromJson(file.readAll().toStdString());
    return transcript ? std::optional(std::move(*transcript)) : std::nullopt;
}

bool TranscriptStore::isTranscribing(const QUrl& url) const
{
    const auto name = key(url);
    return name && m_running.contains(*name);
}

std::optional<QString> TranscriptStore::failure(const QUrl& url) const
{
    const auto name = key(url);
    if (!name || !m_failures.contains(*name))
        return std::nullopt;
    return m_failures.value(*name);
}

QCoro::Task<std::optional<Transcript>> TranscriptStore::transcript(QUrl url, std::optional<QString> language)
{
    if (auto transcript = cached(url))
        co_return transcript;
    const auto name = key(url);
    if (!name)
        co_return std::nullopt;
    if (!m_running.contains(*name)) {
        const QString path = url.toLocalFile();
        std::stop_source& stop = m_stops[*name];
        stop = std::stop_source();
        auto worker = QtConcurrent::run(&transcriptionThreads(),
                                        [transcribe = m_transcribe, path, language, token = stop.get_token()] {
                                            lowerThisThreadsPriority();
                                            return transcribe(path, language, token);
                                        });
        // The outcome is recorded on this thread before any waiter sees it, so a waiter that
        // looks at the cache or the failures afterwards finds them up to date.
        m_running.insert(*name, worker.then(this, [this, key = *name](const std::expected<Transcript, RecordingError>& result) {
            return finish(key, result);
        }));
    }
    const QFuture<std::optional<Transcript>> running = m_running.value(*name);
    co_return co_await running;
}

void TranscriptStore::cancelAll()
{
    for (std::stop_source& stop : m_stops)
        stop.request_stop();
}

std::optional<Transcript> TranscriptStore::finish(const QString& key,
                                                  const std::expected<Transcript, RecordingError>& result)
{
    m_running.remove(key);
    m_stops.remove(key);
    if (!result) {
        m_failures.insert(key, result.error().message);
        return std::nullopt;
    }
    m_failures.remove(key);
    // A transcript that cannot be kept is still handed out; the next request makes it again.
    if (platform::ensurePrivateFolder(m_folder))
        if (const auto json = result->toJson())
            (void)platform::writeFileAtomically(cacheFile(key), QByteArray::fromStdString(*json));
    return *result;
}

} // namespace pelmot
