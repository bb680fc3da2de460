/*
 * Plays the cloud service for tests over plain HTTP on a loopback port, keeping its state in
 * memory. Bytes from a socket are gathered until a request is complete, or hashed as they arrive
 * for an upload; the request is then recorded and answered by a matching script or by the routes.
 * Sign-in goes from the connect page, which hands out a code, to the exchange, which turns it into
 * a token. The /api/ routes need such a token, or one issued directly, to find the account they
 * act on.
 */
#include "support/CloudTestServer.h"

#include "support/TrickledBody.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace pelmot::test {

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray errorBody(const QString& message) { return json({{QStringLiteral("error"), message}}); }

// The length must be a multiple of four: the buffer starts uninitialized and is filled in whole
// 32-bit words. Hex doubles it, so 12 bytes give 24 characters.
QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// A script may send any status; those not listed get a neutral phrase, as clients go by the
// number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 411: return "Length Required";
    default: return "Status";
    }
}

// A missing name and an empty value both come back as an empty string, so callers treat them
// alike.
QString queryValue(const QString& query, const QString& name)
{
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

CloudTestServer::CloudTestServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, so several servers can run side by side.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("The cloud test server cannot listen on 127.0.0.1");
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            // Both maps are keyed by the socket's pointer. Entries left behind could be picked up
            // by a later socket allocated at the same address.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                m_streams.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // The links hold the port, so they can only be built once the server is listening.
    const QString base = address();
    m_meLinks = {
        {QStringLiteral("dashboardUrl"), base + QStringLiteral("/dashboard")},
        {QStringLiteral("accountUrl"), base + QStringLiteral("/settings/account")},
        {QStringLiteral("planUrl"), base + QStringLiteral("/settings/plan")},
        {QStringLiteral("shareBaseUrl"), base + QStringLiteral("/s")},
    };
}

CloudTestServer::~CloudTestServer() = default;

QString CloudTestServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Refuses new connections while those already accepted go on. The port number is kept, so
// address() still names the place that no longer answers.
void CloudTestServer::stopListening()
{
    m_server->close();
}

// Initials take the first letter of each word, so "Test User" gives "TU"; skipping empty parts
// keeps front() from being called on an empty word after a double space.
qint64 CloudTestServer::addAccount(const QString& name, const QString& email)
{
    const qint64 id = m_nextAccountId++;
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        initials += word.front().toUpper();
    m_accounts.insert(id, Account{
                              .user = {{QStringLiteral("id"), id},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("email"), email},
                                       {QStringLiteral("initials"), initials},
                                       {QStringLiteral("color"), QStringLiteral("#3366FF")}},
                              .usage = {{QStringLiteral("usedBytes"), 0},
                                        {QStringLiteral("quotaBytes"), qint64(5'368'709'120)},
                                        {QStringLiteral("plan"), QStringLiteral("Free")}},
                              .media = {},
                          });
    // Zero means that no account is chosen yet, so the first one added is the one the connect page
    // signs in.
    if (m_browserAccount == 0)
        m_browserAccount = id;
    return id;
}

// An unknown id does not fail: the lookup inserts an empty account under it.
CloudTestServer::Account& CloudTestServer::account(qint64 id) { return m_accounts[id]; }

// Adds an item to the account's list, raises its used bytes by the size and returns a copy;
// changing that copy does not change the stored item. The quota is not checked.
QJsonObject CloudTestServer::addMedia(qint64 accountId, const QString& name, const QString& kind, qint64 size)
{
    const qint64 id = m_nextMediaId++;
    const QString slug = QStringLiteral("m%1").arg(id);
    const QString base = address();
    const QJsonObject media{
        {QStringLiteral("id"), id},
        {QStringLiteral("slug"), slug},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("size"), size},
        {QStringLiteral("views"), 0},
        {QStringLiteral("createdAt"), QStringLiteral("2026-12-14T10:%1:00Z").arg(id % 60, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("privacy"), QStringLiteral("public")},
        {QStringLiteral("tags"), QJsonArray{}},
        {QStringLiteral("shareUrl"), base + QStringLiteral("/s/") + slug},
        {QStringLiteral("rawUrl"), base + QStringLiteral("/r/") + slug},
        {QStringLiteral("downloadUrl"), base + QStringLiteral("/d/") + slug},
        {QStringLiteral("thumbnailUrl"), base + QStringLiteral("/t/") + slug},
    };
    Account& owner = m_accounts[accountId];
    // Newest first. An upload relies on this when it writes its finished item back to index 0.
    owner.media.prepend(media);
    owner.usage[QStringLiteral("usedBytes")] = owner.usage[QStringLiteral("usedBytes")].toInteger() + size;
    return media;
}

// An account may hold several tokens at once; issuing one leaves the earlier ones valid.
QString CloudTestServer::issueToken(qint64 accountId)
{
    const QString token = QStringLiteral("tok-") + randomText(16);
    m_tokens.insert(token, accountId);
    return token;
}

// Scripts are tried in the order they were added. A positive count is used up one request at a
// time, and a negative one never runs out.
void CloudTestServer::script(const QString& method, const QString& path, Script script, int times)
{
    m_scripts.append(ScriptEntry{method, path, std::move(script), times});
}

// The path is compared without its query. Requests are recorded before they are answered, so
// stalled and dropped ones count too.
int CloudTestServer::count(const QString& method, const QString& path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const Request& r) { return r.method == method && r.path == path; }));
}

// Using a script spends one of its turns, so this must run once per request. With a count of 2 the
// third matching request passes over the entry, which stays in the list at 0, and gets a later
// match or the normal routes.
std::optional<CloudTestServer::Script> CloudTestServer::takeScript(const Request& request)
{
    for (ScriptEntry& entry : m_scripts) {
        if (entry.times == 0 || entry.method != request.method || entry.path != request.path)
            continue;
        if (entry.times > 0)
            --entry.times;
        return entry.script;
    }
    return std::nullopt;
}

// Runs on each arrival of bytes, which may hold only part of a request. Until the request is
// complete it keeps what came and parses the headers afresh next time.
void CloudTestServer::readFrom(QTcpSocket* socket)
{
    // The headers of this upload are already parsed, so whatever arrives now is body.
    if (m_streams.contains(socket)) {
        stream(socket, socket->readAll());
        return;
    }
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // value() gives an empty string for a missing part, so a malformed request line ends up as an
    // unknown route and not as an index out of range.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = QString::fromLatin1(requestLine.value(0));
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
    // Starts after the request line. Names are stored in lower case, which is why every lookup
    // uses lower-case names; trimming also takes off the carriage return.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    bool lengthKnown = false;
    // A missing length reads as a known 0, which suits a GET; only a value that does not parse
    // leaves lengthKnown false.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong(&lengthKnown);
    // Answered at once, without the body and without an entry in m_requests, so count() does not
    // see these requests.
    if (request.headers.contains("transfer-encoding") || !lengthKnown) {
        m_buffers.remove(socket);
        respond(socket, request);
        return;
    }
    // Uploads may be large, so the body is hashed piece by piece and not kept.
    if (request.method == QLatin1String("POST") && request.path == QLatin1String("/api/media")) {
        // Copied out first, as removing the entry ends the life of the buffer this refers to.
        const QByteArray received = buffer.mid(headerEnd + 4);
        m_buffers.remove(socket);
        m_streams.insert(socket, {request, length, std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256)});
        // Body bytes that came along with the headers are passed on now. This call also completes
        // an upload of length 0, for which no further bytes would arrive.
        stream(socket, received);
        return;
    }
    // With the blank line at offset 200 and a length of 20, this waits for 224 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.bodySize = length;
    request.bodySha256 = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
    m_buffers.remove(socket);
    m_requests.append(request);
    respond(socket, request);
}

void CloudTestServer::stream(QTcpSocket* socket, QByteArray bytes)
{
    StreamedBody& streamed = m_streams[socket];
    // Bytes past the announced length are ignored: with 10 remaining and 14 received, 10 are
    // hashed.
    const qint64 taken = std::min<qint64>(bytes.size(), streamed.remaining);
    streamed.hash->addData(QByteArrayView(bytes).first(taken));
    streamed.request.bodySize += taken;
    streamed.remaining -= taken;
    if (streamed.remaining > 0)
        return;
    // Copied before the entry is removed, since streamed refers into the map. The body stays
    // empty; only its size and hash are known.
    Request request = streamed.request;
    request.bodySha256 = streamed.hash->result().toHex();
    m_streams.remove(socket);
    m_requests.append(request);
    respond(socket, request);
}

// Picks the script right away, so a delayed answer has already spent its turn when the next
// request comes in. The lambda holds copies because it may run after this method has returned.
void CloudTestServer::respond(QTcpSocket* socket, const Request& request)
{
    const std::optional<Script> scripted = takeScript(request);
    auto send = [this, socket, request, scripted] {
        if (scripted && scripted->drop) {
            // Closes the connection without a single byte of answer, as a lost network would.
            socket->abort();
            return;
        }
        Answer answer;
        // Comes before the scripted status, so a request without a plain length gets 411 even when
        // a script matches.
        if (request.headers.contains("transfer-encoding"))
            answer = {411, errorBody(QStringLiteral("A length is required.")), {}};
        else if (scripted && scripted->status)
            answer = {*scripted->status, scripted->body, scripted->location};
        else
            answer = serve(request);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n";
        if (!answer.location.isEmpty())
            head += "Location: " + answer.location + "\r\n";
        socket->write(head + "\r\n");
        writeTrickledBody(socket, answer.body, scripted ? scripted->trickleBytes : 1,
                          scripted ? scripted->trickle : std::chrono::milliseconds(0));
    };
    // Leaves the connection open and silent, so the client has to give up by itself. This wins
    // over a drop or a delay in the same script.
    if (scripted && scripted->stall)
        return;
    if (scripted && scripted->delay.count() > 0)
        QTimer::singleShot(scripted->delay, socket, send);
    else
        send();
}

// Gives nothing for a missing header, another scheme or a token that is unknown or signed out. The
// 7 is the length of "Bearer " with its space.
std::optional<qint64> CloudTestServer::authorizedAccount(const Request& request) const
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const auto token = m_tokens.constFind(QString::fromUtf8(header.mid(7)));
    if (token == m_tokens.cend())
        return std::nullopt;
    return *token;
}

// The sign-in pages come first as they need no token. Under /api/ the token is checked before the
// route, so an unknown path gives 401 without a token and 404 with one.
CloudTestServer::Answer CloudTestServer::serve(const Request& request)
{
    const QString& path = request.path;
    if (request.method == QLatin1String("GET") &&
        (path == QLatin1String("/connect") || path == QLatin1String("/connect/switch")))
        return connectPage(request);
    // Registration is skipped over: the browser goes straight on to the address in "next".
    if (request.method == QLatin1String("GET") && path == QLatin1String("/register"))
        return {302, {}, queryValue(request.query, QStringLiteral("next")).toUtf8()};
    if (request.method == QLatin1String("POST") && path == QLatin1String("/connect/exchange"))
        return exchange(request);

    if (!path.startsWith(QLatin1String("/api/")))
        return {404, errorBody(QStringLiteral("Not found.")), {}};
    const std::optional<qint64> accountId = authorizedAccount(request);
    if (!accountId)
        return {401, {}, {}};
    const Account& owner = m_accounts[*accountId];

    if (request.method == QLatin1String("POST") && path == QLatin1String("/api/auth/logout")) {
        // Only the token that was sent is revoked; others of the same account go on working.
        m_tokens.remove(QString::fromUtf8(request.headers.value("authorization").mid(7)));
        return {204, {}, {}};
    }
    if (request.method == QLatin1String("GET") && path == QLatin1String("/api/me")) {
        // Starts from a copy of the links and adds the account's current figures, so usage
        // reflects uploads made since the last call.
        QJsonObject me = m_meLinks;
        me.insert(QStringLiteral("user"), owner.user);
        me.insert(QStringLiteral("usage"), owner.usage);
        return {200, json(me), {}};
    }
    if (request.method == QLatin1String("GET") && path == QLatin1String("/api/media")) {
        bool numeric = false;
        // A missing or non-numeric limit returns the whole list. The total counts all items
        // regardless: 5 items with a limit of 2 give 2 items and a total of 5.
        const int limit = queryValue(request.query, QStringLiteral("limit")).toInt(&numeric);
        return {200,
                json({{QStringLiteral("items"), QJsonArray::fromVariantList(
                                                   owner.media.toVariantList().mid(0, numeric ? limit : -1))},
                      {QStringLiteral("total"), owner.media.size()}}),
                {}};
    }
    if (request.method == QLatin1String("POST") && path == QLatin1String("/api/media"))
        return upload(request, *accountId);
    if (path.startsWith(QLatin1String("/api/media/")))
        return mediaItemUpdate(request, *accountId);
    return {404, errorBody(QStringLiteral("Not found.")), {}};
}

// Redirects to the app's own address with the state it sent, so the app can match the answer to
// its request. There is no page to click through; the decline switch decides the outcome.
CloudTestServer::Answer CloudTestServer::connectPage(const Request& request)
{
    const QString state = queryValue(request.query, QStringLiteral("state"));
    const QString challenge = queryValue(request.query, QStringLiteral("code_challenge"));
    if (state.isEmpty() || challenge.isEmpty() ||
        queryValue(request.query, QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return {400, errorBody(QStringLiteral("A state and an S256 challenge are required.")), {}};
    QUrlQuery callback;
    callback.addQueryItem(QStringLiteral("state"), state);
    if (m_browserDeclines) {
        callback.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = randomText(12);
        // The code is tied to the challenge and to the account chosen at this moment; choosing
        // another browser account later does not affect it.
        m_codes.insert(code, PendingCode{challenge, m_browserAccount});
        callback.addQueryItem(QStringLiteral("code"), code);
    }
    QUrl target(QStringLiteral("pelmot://auth"));
    target.setQuery(callback);
    return {302, {}, target.toEncoded()};
}

CloudTestServer::Answer CloudTestServer::exchange(const Request& request)
{
    // A body that is not a JSON object reads as an empty one, so code and verifier are empty and
    // the answer is 400.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString code = body.value(QStringLiteral("code")).toString();
    const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
    // A code is good for one exchange, whatever its outcome.
    const std::optional<PendingCode> pending =
        m_codes.contains(code) ? std::optional(m_codes.take(code)) : std::nullopt;
    // The S256 form: the SHA-256 of the verifier in URL-safe base64 without padding, always 43
    // characters. Padding or the plain alphabet would make it differ from the challenge the client
    // sent.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (!pending || verifier.isEmpty() || challenge != pending->challenge)
        return {400, errorBody(QStringLiteral("The sign-in code is not valid.")), {}};
    return {200,
            json({{QStringLiteral("token"), issueToken(pending->accountId)},
                  {QStringLiteral("user"), m_accounts[pending->accountId].user}}),
            {}};
}

CloudTestServer::Answer CloudTestServer::upload(const Request& request, qint64 accountId)
{
    const QUrlQuery query(request.query);
    // The query's name wins, then the percent-encoded header, then "file".
    QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    if (name.isEmpty())
        name = QUrl::fromPercentEncoding(request.headers.value("x-file-name", "file"));
    const QByteArray type = request.headers.value("content-type");
    // The GIF test must come before the general image test. image/png becomes a screenshot, and
    // anything that is not an image, a missing type included, a video.
    const QString kind = type == "image/gif"          ? QStringLiteral("gif")
                         : type.startsWith("image/") ? QStringLiteral("screenshot")
                                                     : QStringLiteral("video");
    // Stored with default values first; the options below change the local copy, which is then
    // written back over the item at index 0.
    QJsonObject media = addMedia(accountId, name, kind, request.bodySize);
    if (query.hasQueryItem(QStringLiteral("privacy")))
        media[QStringLiteral("privacy")] = query.queryItemValue(QStringLiteral("privacy"), QUrl::FullyDecoded);
    const QString tags = query.queryItemValue(QStringLiteral("tags"), QUrl::FullyDecoded);
    if (!tags.isEmpty())
        media[QStringLiteral("tags")] = QJsonArray::fromStringList(tags.split(QLatin1Char(',')));
    if (query.hasQueryItem(QStringLiteral("expiresInDays")))
        media[QStringLiteral("expiresAt")] = QStringLiteral("in %1 days").arg(query.queryItemValue(QStringLiteral("expiresInDays")));
    m_accounts[accountId].media[0] = media;
    return {200, json({{QStringLiteral("media"), media}}), {}};
}

CloudTestServer::Answer CloudTestServer::mediaItemUpdate(const Request& request, qint64 accountId)
{
    // "/api/media/12/transcript" splits into "12" and "transcript", so a PUT to it becomes the
    // action "PUT transcript".
    const QStringList parts = request.path.mid(QStringLiteral("/api/media/").size()).split(QLatin1Char('/'));
    bool numeric = false;
    const qint64 id = parts.value(0).toLongLong(&numeric);
    const QJsonArray& media = m_accounts[accountId].media;
    // An item of another account gives the same 404 as one that does not exist.
    const bool owned = numeric && std::any_of(media.begin(), media.end(), [id](const QJsonValue& item) {
                           return item.toObject().value(QStringLiteral("id")).toInteger() == id;
                       });
    if (!owned)
        return {404, errorBody(QStringLiteral("Not found.")), {}};
    FollowUps& followUps = m_followUps[id];
    const QString action = request.method + QLatin1Char(' ') + parts.mid(1).join(QLatin1Char('/'));
    // With nothing after the id the action ends in a space. The size test turns away
    // "/api/media/12/", which would give the same action from two parts.
    if (action == QLatin1String("PATCH ") && parts.size() == 1) {
        const QJsonValue content = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("content"));
        if (!content.isString())
            return {400, errorBody(QStringLiteral("A content text is required.")), {}};
        followUps.content = content.toString();
    } else if (action == QLatin1String("PUT transcript")) {
        if (!QJsonDocument::fromJson(request.body).isObject())
            return {400, errorBody(QStringLiteral("A transcript object is required.")), {}};
        // The bytes are kept as they came, not as parsed, so a test can compare them with what was
        // sent.
        followUps.transcript = request.body;
    } else if (action == QLatin1String("POST thumbnail")) {
        followUps.thumbnail = request.body;
    } else {
        return {404, errorBody(QStringLiteral("Not found.")), {}};
    }
    return {200, json({}), {}};
}

// Follows redirects as a browser would and returns the first address that is not plain http, which
// is where the app takes over. A page without a redirect, a failed request or a fifth http
// redirect gives an empty URL.
QUrl CloudTestServer::browse(const QUrl& page)
{
    QNetworkAccessManager browser;
    QUrl current = page;
    for (int hop = 0; hop < 5; ++hop) {
        QNetworkRequest request(current);
        // Redirects are followed by hand, because the app's own scheme has to be returned and not
        // fetched.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(browser.get(request));
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The local loop keeps events flowing while it waits, so a server living on this same
        // thread can answer.
        loop.exec();
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (location.isEmpty())
            return {};
        // A location may be relative, as one passed on by the register page can be, so it is
        // resolved against the current address.
        current = current.resolved(location);
        if (current.scheme() != QLatin1String("http"))
            return current;
    }
    return {};
}

// Borrows a free port and releases it, giving an address where connections are refused unless
// another program takes the port meanwhile. The number is read before closing, since a closed
// server reports port 0.
QString closedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace pelmot::test
