#include "Platform/Browser.h"

#include "Platform/Logging.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace pelmot::platform::Browser {

void open(const QUrl& page, QObject* context, std::function<void()> failed)
{
    // Without a parent: the opener may be the browser's own parent, which must not end with us.
    auto* opener = new QProcess;
    opener->setProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
    opener->setArguments({page.toString(QUrl::FullyEncoded)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const auto give = [opener, guard = QPointer(context), failed = std::move(failed)](bool opened) {
        opener->deleteLater();
        if (opened)
            return;
        qCInfo(lcPlatform) << "no browser could be opened";
        if (guard)
            QMetaObject::invokeMethod(guard, failed, Qt::QueuedConnection);
    };
    QObject::connect(opener, &QProcess::finished, opener, [give](int code, QProcess::ExitStatus status) {
        give(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [give](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            give(false);
    });
    if (opener->program().isEmpty())
        give(false);
    else
        opener->start();
}

} // namespace pelmot::platform::Browser
