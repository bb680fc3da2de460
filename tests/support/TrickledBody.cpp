#include "support/TrickledBody.h"

#include <QTcpSocket>
#include <QTimer>

namespace pelmot::test {

void writeTrickledBody(QTcpSocket* socket, const QByteArray& body, qsizetype step,
                       std::chrono::milliseconds interval)
{
    if (interval.count() == 0) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    // The timer is the socket's child, so a client that gives up ends the trickle.
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, step, sent = qsizetype(0)]() mutable {
        socket->write(body.mid(sent, step));
        sent += step;
        if (sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(interval);
}

} // namespace pelmot::test
