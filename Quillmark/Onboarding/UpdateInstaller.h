#pragma once

#include "Quillmark/Onboarding/ProcessExit.h"

#include <QByteArray>
#include <QString>

#include <expected>

// Replacing the running install with a verified update. The application stages a private copy,
// checks it, and starts a script that waits for the application to quit, checks the copy again,
// swaps it in with a rollback and starts the install.
namespace pelmot::UpdateInstaller {

// The install that holds `executablePath`, laid out as "<root>/bin/<program>", when it may
// replace itself: a folder the user owns. Otherwise the text that says why not.
std::expected<QString, QString> installRoot(const QString& executablePath);

struct Request {
    QString root;
    // The folder with the unpacked copy beside its signed archive.
    QString source;
    qint64 build = 0;
    QByteArray publicKey;
    QString verifier;
    qint64 processId = 0;
    // How often the installer looks whether that process has ended.
    std::chrono::milliseconds pollInterval = ProcessExit::pollInterval;
};

struct Failure {
    QString message;
    // The staged copy failed the trust test, so the source is not to be used again.
    bool untrusted = false;
};

// Stages, checks and starts the installer script; on success the caller quits.
std::expected<void, Failure> stageAndStart(const Request& request);

// The "--verify-update <copy> <archive> <signature> <build> <key>" mode of the program, which the
// installer script runs; 0 when the copy is trusted.
int verifyFromCommandLine(const QStringList& arguments);

} // namespace pelmot::UpdateInstaller
