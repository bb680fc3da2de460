/*
 * Keeps a small framed picture for each listed capture whose file can be read and drawn. refresh()
 * stores the list, watches its files and starts a coroutine that builds a whole new table, which
 * replaces m_entries in one step at the end. A change notice from the watcher leads to refresh()
 * again with the stored list.
 */
#include "Quillmark/Shell/RecentThumbnails.h"

#include "Quillmark/Shared/Thumbnails.h"
#include "Quillmark/Shell/StatusMenuView.h"

#include <QCoroTask>
#include <QFile>
#include <QPointer>


namespace pelmot {

RecentThumbnails::RecentThumbnails(QObject* parent)
    : QObject(parent)
{
    m_changedFiles.setSingleShot(true);
    m_changedFiles.setInterval(0);
    connect(&m_changedFiles, &QTimer::timeout, this, [this] { refresh(m_recent); });
    // Starting a running timer restarts it, so a burst of notices ends in one refresh.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_changedFiles, qOverload<>(&QTimer::start));
}

QHash<QUrl, QImage> RecentThumbnails::images() const
{
    QHash<QUrl, QImage> images;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
        images.insert(entry.key(), entry->image);
    return images;
}

void RecentThumbnails::refresh(QList<CaptureMedia> recent)
{
    m_recent = recent;
    watch(recent);
    const quint64 generation = ++m_generation;
    // The lambda captures nothing: its closure is gone after this statement, while its parameters
    // live in the coroutine's frame across the wait.
    [](QPointer<RecentThumbnails> self, QList<CaptureMedia> recent, QHash<QUrl, Entry> previous,
       quint64 generation) -> QCoro::Task<void> {
        QHash<QUrl, Entry> fresh;
        for (const CaptureMedia& media : recent) {
            // Read before the picture is made, so a write during the wait leaves an older version
            // here and the next refresh draws the picture again.
            const std::optional<FileVersion> version = FileVersion::of(media.url.toLocalFile());
            if (!version)
                continue;
            if (const auto kept = previous.constFind(media.url); kept != previous.cend() && kept->version == *version) {
                fresh.insert(media.url, *kept);
                continue;
            }
            // One after another, never in parallel.
            auto request = Thumbnails::image(media.url, QSizeF(80, 54));
            const auto thumbnail = co_await request;
            if (thumbnail)
                fresh.insert(media.url, Entry{*version, StatusMenuView::recentThumbnail(*thumbnail, 2)});
        }
        // If another refresh has raised the number from 4 to 5 meanwhile, result 4 is dropped.
        if (self && self->m_generation == generation)
            self->m_entries = fresh;
    }(QPointer<RecentThumbnails>(this), std::move(recent), m_entries, generation);
}

void RecentThumbnails::watch(const QList<CaptureMedia>& recent)
{
    // Watching anew each time: a file renamed over a watched one is a new file to the watcher.
    if (const QStringList watched = m_watcher.files(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    QStringList paths;
    for (const CaptureMedia& media : recent)
        if (QFile::exists(media.url.toLocalFile()))
            paths.append(media.url.toLocalFile());
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

} // namespace pelmot
