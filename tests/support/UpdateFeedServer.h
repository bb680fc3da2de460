#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace pelmot::test {

// A small HTTP server on 127.0.0.1 that answers GET requests from a table of paths, for the
// update feed and its archives. Paths not in the table answer 404.
class UpdateFeedServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
    };

    explicit UpdateFeedServer(QObject* parent = nullptr);

    QUrl url(const QString& path) const;
    void serve(const QString& path, Response response);
    // How many requests asked for `path`.
    int requests(const QString& path) const { return m_requests.value(path); }

private:
    void answer(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Response> m_responses;
    QHash<QString, int> m_requests;
};

} // namespace pelmot::test
