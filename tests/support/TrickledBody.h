#pragma once

#include <QByteArray>

#include <chrono>

class QTcpSocket;

namespace pelmot::test {

// Writes an answer's body after its head, `step` bytes at a time `interval` apart (all at once when
// the interval is zero), then closes the connection, as a slow or stalling server would.
void writeTrickledBody(QTcpSocket* socket, const QByteArray& body, qsizetype step,
                       std::chrono::milliseconds interval);

} // namespace pelmot::test
