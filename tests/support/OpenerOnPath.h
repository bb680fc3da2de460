#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace pelmot::test {

// Puts `script` as the only xdg-open on the PATH (none for an empty script) for the test's span.
class OpenerOnPath {
public:
    explicit OpenerOnPath(const QByteArray& script) : m_path(qgetenv("PATH"))
    {
        if (!script.isEmpty()) {
            QFile opener(m_folder.filePath(QStringLiteral("xdg-open")));
            opener.open(QIODevice::WriteOnly);
            opener.write("#!/bin/sh\n" + script);
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_folder.path().toLocal8Bit());
    }
    ~OpenerOnPath() { qputenv("PATH", m_path); }
    OpenerOnPath(const OpenerOnPath&) = delete;
    OpenerOnPath& operator=(const OpenerOnPath&) = delete;
    QString file(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

private:
    QByteArray m_path;
    QTemporaryDir m_folder;
};

} // namespace pelmot::test
