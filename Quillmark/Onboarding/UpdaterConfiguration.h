#pragma once

#include "Quillmark/Onboarding/ProcessExit.h"
#include "Quillmark/Onboarding/UpdateArchive.h"
#include "Quillmark/Shared/BoundedTransfer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace pelmot {

namespace platform {
class Defaults;
}

// Everything the updater takes from its surroundings: where the feed is, whose signature it
// trusts, which copy is running and how it quits. The running application uses `running()`;
// tests point it at a local server, their own keys and a test install.
struct UpdaterConfiguration {
    QUrl feedURL;
    // Raw 32-byte Ed25519 public key.
    QByteArray publicKey;
    QString currentVersion;
    // The running program; an update replaces the install it sits in.
    QString executablePath;
    // A program of ours that answers "--verify-update"; the installer script asks it to check the
    // staged copy, so the trust test after the application has quit is the same code as before.
    QString verifierPath;
    // The process the installer waits for before it replaces anything, and how often it looks.
    qint64 processId = 0;
    std::chrono::milliseconds exitPollInterval = ProcessExit::pollInterval;
    // Holds "Updates" with the downloads and the unpacked copies.
    QString dataFolder;
    platform::Defaults* defaults = nullptr;
    // A feed is a few kilobytes, so a request still unanswered after 15 s has met a server that
    // cannot be reached.
    TransferLimits feedLimits{.deadline = std::chrono::seconds(15)};
    // An archive is large but still has to keep moving, and ends within a few hours.
    TransferLimits archiveLimits{.deadline = std::chrono::hours(3),
                                 .rateWindow = std::chrono::seconds(30),
                                 .minimumRate = 4096,
                                 .maxReplyBytes = UpdateArchive::Limits{}.bytes};
    std::function<void()> quit;
    // A modal message with its informative text.
    std::function<void(const QString&, const QString&)> alert;

    static UpdaterConfiguration running();
};

} // namespace pelmot
