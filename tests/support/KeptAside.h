#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace pelmot::test {

// The contents of every "<name>.unreadable-<time>" file in `folder`, oldest first.
QList<QByteArray> keptAside(const QString& folder, const QString& name);

} // namespace pelmot::test
