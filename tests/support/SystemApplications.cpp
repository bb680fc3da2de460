/*
 * Makes applications appear installed for this process by writing desktop entries into a temporary
 * data folder and naming it in XDG_DATA_DIRS.
 */
#include "support/SystemApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace pelmot::test {

QString installSystemApplications(std::initializer_list<ApplicationEntry> entries)
{
    // One folder serves all calls: later entries join the earlier ones, and an entry with the same
    // id is overwritten.
    static QTemporaryDir folder;
    const QString applications = folder.filePath(QStringLiteral("applications"));
    QDir().mkpath(applications);
    for (const ApplicationEntry& entry : entries) {
        QFile file(applications + QLatin1Char('/') + QString::fromLatin1(entry.id) + QStringLiteral(".desktop"));
        if (file.open(QIODevice::WriteOnly))
            file.write("[Desktop Entry]\nType=Application\n" + entry.body);
    }
    const QByteArray data = QFile::encodeName(folder.path());
    // Unset, the variable stands for the system's usual folders, which must stay on it.
    const QByteArray others = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share")
                                                                           : qgetenv("XDG_DATA_DIRS");
    // On a second call the folder already leads the list and is not added again.
    if (!others.startsWith(data))
        qputenv("XDG_DATA_DIRS", data + ':' + others);
    return applications;
}

// The link is resolved here because /proc/self/exe would name a different program when another
// process follows it.
QByteArray ownProgram() { return QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()); }

} // namespace pelmot::test
