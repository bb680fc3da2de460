/*
 * Starts xdg-open as a child process and reports a failure through a queued call, after open has
 * returned. The QProcess has no parent and lives on until the child ends or fails to start, when
 * the lambda give schedules its deletion.
 */
#include "Platform/DesktopOpener.h"

#include "Platform/Logging.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace pelmot::platform::DesktopOpener {

void open(const QUrl& url, QObject* context, std::function<void()> failed)
{
    // Without a parent: the opener may be the started application's own parent, which must not end
    // with us.
    auto* opener = new QProcess;
    opener->setProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
    // The address goes over as one argument without a shell, so a space or & in it needs no
    // quoting here.
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const auto give = [opener, scheme = url.scheme(), guard = QPointer(context), failed = std::move(failed)](bool opened) {
        opener->deleteLater();
        if (opened)
            return;
        qCInfo(lcPlatform) << "the desktop's opener could not open" << scheme << "address";
        if (guard)
            QMetaObject::invokeMethod(guard, failed, Qt::QueuedConnection);
    };
    QObject::connect(opener, &QProcess::finished, opener, [give](int code, QProcess::ExitStatus status) {
        give(status == QProcess::NormalExit && code == 0);
    });
    // finished is not emitted when the start fails, so that case is taken here. A crash emits both
    // signals and is left to finished, so that give runs once.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [give](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            give(false);
    });
    if (opener->program().isEmpty())
        give(false);
    else
        opener->start();
}

} // namespace pelmot::platform::DesktopOpener
