/*
 * Listens on a loopback port, gathers each request until its head and announced body have come,
 * and answers it from the table that serve() fills. The bytes gathered so far live in a property
 * of the socket, so requests may arrive in pieces and from several clients side by side. A
 * complete request is counted and kept before its answer is chosen.
 */
#include "support/UpdateFeedServer.h"

#include "support/TrickledBody.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace pelmot::test {

namespace {
// The body length a request's head announces, 0 when it announces none.
qsizetype announcedLength(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n')) {
        // 15 is the length of "content-length:"; a value that is not a number reads as 0.
        if (line.toLower().startsWith("content-length:"))
            return line.mid(15).trimmed().toLongLong();
    }
    return 0;
}
} // namespace

UpdateFeedServer::UpdateFeedServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // No port is given, so the system picks a free one, which url() reads back.
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            ++m_open;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
        }
    });
}

QUrl UpdateFeedServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void UpdateFeedServer::serve(const QString& path, Response response) { m_responses.insert(path, std::move(response)); }

void UpdateFeedServer::answer(QTcpSocket* socket)
{
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // The 4 is the blank line after the head: with a head of 100 bytes and 20 announced, nothing
    // is answered before 124 have come.
    if (request.size() < headEnd + 4 + announcedLength(request.left(headEnd)))
        return;
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    m_requests[path] += 1;
    m_lastRequests[path] = request;
    const Response response = m_responses.value(path, Response{404, QByteArrayLiteral("not found")});
    // The request is already counted by now, and the socket stays open until the client leaves.
    if (response.stall)
        return;
    QByteArray answerHead = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\nContent-Type: application/octet-stream\r\n"
        + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n";
    if (!response.location.isEmpty())
        answerHead += "Location: " + response.location + "\r\n";
    socket->write(answerHead + "\r\n");
    writeTrickledBody(socket, response.body, response.trickleBytes, response.trickle);
}

} // namespace pelmot::test
