#pragma once

#include "Quillmark/Cloud/CloudRecords.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pelmot {

class CloudStore;

// The spoken words of a recording, as the cloud service keeps them beside the item.
struct CloudTranscript {
    struct Segment {
        // Seconds from the start of the recording.
        double start = 0;
        double end = 0;
        QString text;
    };
    QString language;
    QString text;
    QList<Segment> segments;
};

// What is sent about an item after its upload. Each is best effort: nothing is reported, and only
// a refused token changes anything here (it signs the session out).
namespace CloudFollowUps {
QCoro::Task<void> setContent(CloudStore& cloud, QString text, CloudMedia media);
// A transcript that cannot be written as JSON (a time that is no finite number) is not sent.
QCoro::Task<void> setTranscript(CloudStore& cloud, CloudTranscript transcript, CloudMedia media);
QCoro::Task<void> setThumbnail(CloudStore& cloud, QByteArray jpeg, CloudMedia media);
} // namespace CloudFollowUps

} // namespace pelmot
