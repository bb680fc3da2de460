/*
 * Streams an endless HTTP answer from its own thread with blocking socket calls, so no event loop
 * is needed. Clients are served one after another: the next waits until the current one
 * disconnects. Each wait is short, so that a request to stop is soon noticed.
 */
#include "support/EndlessServer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace pelmot::test {

namespace {
constexpr int pollMs = 100;

void serveForever(QTcpSocket& socket, const QThread& thread)
{
    QByteArray request;
    while (!request.contains("\r\n\r\n") && socket.waitForReadyRead(pollMs * 50))
        request += socket.readAll();
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray piece(64 << 10, 'x');
    // Chunk sizes are written in hexadecimal: 65536 bytes are announced as 10000.
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    while (!thread.isInterruptionRequested() && socket.state() == QAbstractSocket::ConnectedState) {
        // A few chunks queued at a time keep the kernel's buffer full without piling up here.
        if (socket.bytesToWrite() < 4 * chunk.size())
            socket.write(chunk);
        socket.waitForBytesWritten(pollMs);
    }
}
} // namespace

EndlessServer::EndlessServer()
{
    start();
    // Waits until the thread has stored its port, so url() is right as soon as the constructor
    // returns.
    m_listening.acquire();
}

EndlessServer::~EndlessServer()
{
    // The thread has to end before the members it uses, and the QThread itself, are destroyed.
    requestInterruption();
    wait();
}

QUrl EndlessServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port.load())); }

void EndlessServer::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    m_port = server.serverPort();
    m_listening.release();
    while (!isInterruptionRequested()) {
        if (!server.waitForNewConnection(pollMs))
            continue;
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            serveForever(*socket, *this);
            delete socket;
        }
    }
}

} // namespace pelmot::test
