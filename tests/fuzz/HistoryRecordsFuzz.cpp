// The history index, read back at every start.
#include "CaptureHistory/CaptureMedia.h"
#include "fuzz/MutationLoop.h"

using namespace pelmot;

// Encodes one entry with its optional fields set and one without them, then has the list decoder
// read mutated copies, so the seeds follow whatever format the encoder currently writes.
int main(int argc, char** argv)
{
    CaptureMedia full(QUrl::fromLocalFile(QStringLiteral("/home/u/Clip №1.mp4")),
                      QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC));
    full.appMetadata = AppMetadata{QStringLiteral("Editor"), QStringLiteral("Café"), QStringLiteral("org.editor"),
                                   QUrl::fromLocalFile(QStringLiteral("/usr/bin/editor"))};
    full.duration = QStringLiteral("1:05");
    full.cloudURL = QUrl(QStringLiteral("https://share.example/v/1"));
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through double would
    // give 9007199254740992.
    full.cloudMediaID = 9007199254740993;
    const CaptureMedia minimal(QUrl::fromLocalFile(QStringLiteral("/m/a.png")), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    // The fallback keeps the seed list from being empty, since the mutator indexes into it without
    // a check.
    std::vector<QByteArray> seeds{encodeCaptureMediaList({full, minimal}).value_or(QByteArray("[]"))};
    return fuzz::run(argc, argv, {"history-records", seeds, fuzz::jsonTokens(), [](const QByteArray& bytes) {
                                      decodeCaptureMediaList(bytes);
                                  }});
}
