#include "support/UpdateFeedServer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace pelmot::test {

UpdateFeedServer::UpdateFeedServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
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
    if (!request.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    m_requests[path] += 1;
    const Response response = m_responses.value(path, Response{404, QByteArrayLiteral("not found")});
    socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\nContent-Type: application/octet-stream\r\n"
                  + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n"
                  + response.body);
    socket->disconnectFromHost();
}

} // namespace pelmot::test
