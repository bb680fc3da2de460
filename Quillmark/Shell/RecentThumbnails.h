#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Shared/FileVersion.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>


namespace pelmot {

// The tray menu's pictures of the recent captures, made ahead so that opening the menu reads no
// file. A picture belongs to one version of its file: a capture saved over in place (a trimmed
// recording) keeps its URL but gets a new picture. Main thread.
class RecentThumbnails : public QObject {
public:
    explicit RecentThumbnails(QObject* parent = nullptr);

    // Makes, one after another, the pictures of `recent` that are missing or belong to an older
    // version of their file, and drops those of captures no longer listed. The previous pictures
    // stay in use until all are done. A listed file that changes later is looked at again.
    void refresh(QList<CaptureMedia> recent);
    QHash<QUrl, QImage> images() const;

private:
    // A rename over a listed file, or a write into it, makes another version.
    struct Entry {
        FileVersion version;
        QImage image;
    };

    void watch(const QList<CaptureMedia>& recent);

    QHash<QUrl, Entry> m_entries;
    QList<CaptureMedia> m_recent;
    // Refreshes may overlap; only the latest one's result is kept.
    quint64 m_generation = 0;
    QFileSystemWatcher m_watcher;
    // A save sends several change notices at once; they are answered once.
    QTimer m_changedFiles;
};

} // namespace pelmot
