#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace pelmot::test {

// The cloud service over real HTTP on 127.0.0.1: the browser's connect, switch and register pages,
// the code exchange with its S256 check, the account, the media list, the upload, the follow-up
// updates of an item (content, transcript, thumbnail) and sign-out. Tokens, codes and uploads live
// in memory. Any route can be scripted to answer another status, wait first, or drop the connection.
class CloudTestServer : public QObject {
public:
    struct Request {
        QString method;
        // Without the query.
        QString path;
        QString query;
        // Names in lower case.
        QHash<QByteArray, QByteArray> headers;
        // Empty for an upload: its body is only counted and hashed on arrival, so a huge one
        // costs the server no memory.
        QByteArray body;
        qint64 bodySize = 0;
        // Hex SHA-256 of the body.
        QByteArray bodySha256;
    };

    // Replaces or delays the normal answer of a route.
    struct Script {
        // Answer this status with `body` instead of serving the route.
        std::optional<int> status{};
        QByteArray body{};
        // Sent as the "Location" header with the scripted status, for a redirect.
        QByteArray location{};
        std::chrono::milliseconds delay{0};
        // Close the connection without answering. The client's network layer sends a request
        // again once when its connection closes before any answer, so script a drop for every
        // attempt (a negative count) to make the server look gone.
        bool drop = false;
        // Take the whole request and never answer.
        bool stall = false;
        // Send the answer's body `trickleBytes` at a time this far apart, after its head; zero sends
        // it at once.
        std::chrono::milliseconds trickle{0};
        qsizetype trickleBytes = 1;
    };

    struct Account {
        QJsonObject user;
        QJsonObject usage;
        // Newest first.
        QJsonArray media;
    };

    // What an item received after its upload.
    struct FollowUps {
        std::optional<QString> content;
        std::optional<QByteArray> transcript;
        std::optional<QByteArray> thumbnail;
    };

    explicit CloudTestServer(QObject* parent = nullptr);
    ~CloudTestServer() override;

    // "http://127.0.0.1:<port>".
    QString address() const;
    // Takes no more connections, as a server that is down; the address stays the same.
    void stopListening();

    // Adds an account and returns its id. The first account is the one the browser is signed in to.
    qint64 addAccount(const QString& name, const QString& email);
    Account& account(qint64 id);
    // Which account the connect pages sign in; the switch page always uses it too.
    void setBrowserAccount(qint64 id) { m_browserAccount = id; }
    // The connect pages send "error" back instead of a code, as when the user declines.
    void setBrowserDeclines(bool declines) { m_browserDeclines = declines; }
    // Adds an uploaded item to the account, as if uploaded earlier; returns it.
    QJsonObject addMedia(qint64 accountId, const QString& name, const QString& kind, qint64 size);
    // The extra members of "/api/me": web pages and share base. Defaults point at this server.
    QJsonObject& meLinks() { return m_meLinks; }
    // A token the server accepts for the account, as a finished sign-in would have made.
    QString issueToken(qint64 accountId);
    bool isTokenLive(const QString& token) const { return m_tokens.contains(token); }

    // The next `times` requests to `method` `path` (a negative count: all of them) get `script`.
    void script(const QString& method, const QString& path, Script script, int times = 1);

    const QList<Request>& requests() const { return m_requests; }
    int count(const QString& method, const QString& path) const;
    const FollowUps& followUps(qint64 mediaId) { return m_followUps[mediaId]; }

    // Plays the browser: loads `page`, follows the server's redirects and returns the address the
    // server finally sends the browser to outside itself (the application's callback).
    QUrl browse(const QUrl& page);

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location;
    };
    struct PendingCode {
        QString challenge;
        qint64 accountId = 0;
    };
    struct ScriptEntry {
        QString method;
        QString path;
        Script script;
        int times = 0;
    };

    struct StreamedBody {
        Request request;
        qint64 remaining = 0;
        std::shared_ptr<QCryptographicHash> hash;
    };

    void readFrom(QTcpSocket* socket);
    void stream(QTcpSocket* socket, QByteArray bytes);
    void respond(QTcpSocket* socket, const Request& request);
    Answer serve(const Request& request);
    Answer connectPage(const Request& request);
    Answer exchange(const Request& request);
    Answer mediaItemUpdate(const Request& request, qint64 accountId);
    Answer upload(const Request& request, qint64 accountId);
    std::optional<qint64> authorizedAccount(const Request& request) const;
    std::optional<Script> takeScript(const Request& request);

    QTcpServer* m_server;
    quint16 m_port = 0;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QTcpSocket*, StreamedBody> m_streams;
    QHash<qint64, Account> m_accounts;
    qint64 m_nextAccountId = 1;
    qint64 m_nextMediaId = 1001;
    qint64 m_browserAccount = 0;
    bool m_browserDeclines = false;
    QJsonObject m_meLinks;
    QHash<QString, PendingCode> m_codes;
    QHash<QString, qint64> m_tokens;
    QHash<qint64, FollowUps> m_followUps;
    QList<ScriptEntry> m_scripts;
    QList<Request> m_requests;
};

// An address on this machine where nothing listens.
QString closedAddress();

} // namespace pelmot::test
