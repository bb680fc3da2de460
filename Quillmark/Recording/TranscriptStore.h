#pragma once

#include "RecordingKit/RecordingError.h"
#include "RecordingKit/Transcript.h"

#include <QFuture>
#include <QHash>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

namespace pelmot {

// Turns a recording into its transcript at most once at a time and keeps the result on disk, so
// the card menu, copying and the upload follow-up all share one transcription per file. Belongs
// to the main thread; only the recognition itself runs elsewhere.
class TranscriptStore : public QObject {
    Q_OBJECT
public:
    // Runs on a worker thread; gives up when `stop` is requested.
    using Transcribe = std::function<std::expected<Transcript, RecordingError>(
        const QString& path, const std::optional<QString>& language, std::stop_token stop)>;

    TranscriptStore(QString cacheFolder, Transcribe transcribe);
    static TranscriptStore& shared();

    std::optional<Transcript> cached(const QUrl& url) const;
    bool isTranscribing(const QUrl& url) const;
    std::optional<QString> failure(const QUrl& url) const;
    // From the cache, from the transcription already running for the file, or from a new one.
    // None when the file is gone or the transcription failed; a cached transcript is returned
    // whatever language is asked for.
    QCoro::Task<std::optional<Transcript>> transcript(QUrl url, std::optional<QString> language);

    // The file's name and size, as in "Demo.mp4-1048576": a file rewritten with another length is
    // another recording, one moved to another folder the same. None when the file has no size.
    static std::optional<QString> key(const QUrl& url);
    // Ends every transcription still running, as the application quits.
    void cancelAll();
    QString cacheFile(const QString& key) const;

private:
    std::optional<Transcript> finish(const QString& key, const std::expected<Transcript, RecordingError>& result);

    QString m_folder;
    Transcribe m_transcribe;
    QHash<QString, QFuture<std::optional<Transcript>>> m_running;
    QHash<QString, std::stop_source> m_stops;
    QHash<QString, QString> m_failures;
};

} // namespace pelmot
