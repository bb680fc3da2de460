#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace pelmot::test {

// One installed application: its desktop entry's id and the lines after its Type.
struct ApplicationEntry {
    const char* id;
    QByteArray body;
};

// Installs `entries` in a data folder of the system's (put first on XDG_DATA_DIRS) that lasts as
// long as the process, and answers its applications folder. For a static initializer: the
// desktop's lookup reads the folders once, at its first use.
QString installSystemApplications(std::initializer_list<ApplicationEntry> entries);

// This test program's own path, for an entry that runs it.
QByteArray ownProgram();

} // namespace pelmot::test
