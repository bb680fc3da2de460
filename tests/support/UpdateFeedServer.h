#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <chrono>

class QTcpServer;
class QTcpSocket;

namespace pelmot::test {

// A small HTTP server on 127.0.0.1 that answers requests from a table of paths, for the
// update feed and its archives. Paths not in the table answer 404. An answer may also stall,
// trickle or redirect, as a failing or hostile server's would.
class UpdateFeedServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // Sent as the "Location" header, for a redirect.
        QByteArray location{};
        // Sends the body `trickleBytes` at a time this far apart; zero sends it at once.
        std::chrono::milliseconds trickle{0};
        qsizetype trickleBytes = 1;
        // Takes the request and never answers.
        bool stall = false;
    };

    explicit UpdateFeedServer(QObject* parent = nullptr);

    QUrl url(const QString& path) const;
    void serve(const QString& path, Response response);
    // The body served at `path`.
    QByteArray body(const QString& path) const { return m_responses.value(path).body; }
    // The last request for `path` as it came, head and body.
    QByteArray lastRequest(const QString& path) const { return m_lastRequests.value(path); }
    // How many requests asked for `path`.
    int requests(const QString& path) const { return m_requests.value(path); }
    // How many clients are still connected.
    int openConnections() const { return m_open; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Response> m_responses;
    QHash<QString, int> m_requests;
    QHash<QString, QByteArray> m_lastRequests;
    int m_open = 0;
};

} // namespace pelmot::test
