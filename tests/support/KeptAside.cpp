/*
 * Reads back the files set aside beside a given name, found by wildcard and put in age order
 * through the sort on their names.
 */
#include "support/KeptAside.h"

#include <QDir>
#include <QFile>

namespace pelmot::test {

QList<QByteArray> keptAside(const QString& folder, const QString& name)
{
    QList<QByteArray> contents;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden,
                                              QDir::Name)) {
        QFile file(dir.filePath(entry));
        // A file that cannot be opened still counts, as an empty entry.
        contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

} // namespace pelmot::test
