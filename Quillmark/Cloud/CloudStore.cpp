#include "Quillmark/Cloud/CloudStore.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopOpener.h"
#include "Platform/Keychain.h"
#include "Platform/Logging.h"
#include "Platform/RunLocation.h"
#include "Quillmark/Cloud/CloudAddress.h"
#include "Quillmark/Cloud/CloudCoding.h"
#include "Quillmark/Cloud/CloudServer.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace pelmot {

namespace {

// The server's account-creation page, which sends the browser on to "next" once the account exists.
constexpr auto registerPath = "/register";

template <typename Record>
std::expected<Record, CloudError> decodeAnswer(const QByteArray& body)
{
    auto record = CloudCoding::decode<Record>(body);
    if (!record)
        return std::unexpected(
            CloudError::message(L("The data couldn’t be read because it isn’t in the correct format.")));
    return *record;
}

// Brings our windows in front of the browser the sign-in finished in.
void activateApplication()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && window->windowType() == Qt::Window) {
            window->raise();
            window->activateWindow();
        }
    }
}

QString deviceName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

} // namespace

CloudStore::CloudStore(QObject* parent)
    : CloudStore(Services{}, parent)
{
}

CloudStore::CloudStore(Services services, QObject* parent)
    : QObject(parent)
    , m_keychain(services.keychain ? *services.keychain : platform::Keychain::system())
    , m_defaults(services.defaults ? *services.defaults : platform::Defaults::standard())
    , m_openBrowser(services.openBrowser ? std::move(services.openBrowser)
                                         : [this](const QUrl& page, std::function<void()> failed) {
                                               platform::DesktopOpener::open(page, this, std::move(failed));
                                           })
    , m_signInTimeLimit(services.signInTimeLimit)
    , m_transferLimits(services.transferLimits)
    , m_uploadLimits(services.uploadLimits)
    , m_network(new QNetworkAccessManager(this))
{
    // One write at a time, so that of two sign-ins kept in a row the later one's token stays.
    m_keyringWrites.setMaxThreadCount(1);
    m_serverURL = CloudServer::initial(m_defaults, services.installedRun.value_or(!platform::runsFromBuildTree()));
    readStoredToken();
}

// The network manager is a child: it goes after the object's guards are cleared, so a request
// that ends with it finds the store gone instead of half-destroyed. The keyring's reader may still
// be using the keychain, and so may its writer; the keychain need not outlive the store.
CloudStore::~CloudStore()
{
    m_storedTokenRead.waitForFinished();
    m_keyringWrites.waitForDone();
}

void CloudStore::readStoredToken()
{
    // The keyring's service may first have to be started on the bus, which takes a while: the
    // program's start, which makes this store, does not wait for it.
    m_storedTokenRead = QtConcurrent::run([&keychain = m_keychain, server = m_serverURL] { return keychain.read(server); });
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation = m_serverGeneration] {
        watcher->deleteLater();
        // Another server, or a sign-in, since the question decides instead of the kept token.
        if (generation != m_serverGeneration || m_token)
            return;
        m_token = watcher->result();
        if (m_token)
            startRefresh();
    });
    watcher->setFuture(m_storedTokenRead);
}

QString CloudStore::defaultServer() { return CloudServer::defaultServer(!platform::runsFromBuildTree()); }

void CloudStore::setServerURL(const QString& serverURL)
{
    const bool changed = serverURL != m_serverURL;
    m_serverURL = serverURL;
    m_defaults.set(QString::fromLatin1(CloudServer::serverKey), serverURL);
    if (!changed)
        return;
    ++m_serverGeneration;
    m_token = m_keychain.read(serverURL);
    assign(m_signInRemembered, true, &CloudStore::signInRememberedChanged);
    forgetAccount();
    assign(m_dashboardURL, {}, &CloudStore::dashboardURLChanged);
    assign(m_accountURL, {}, &CloudStore::accountURLChanged);
    assign(m_planURL, {}, &CloudStore::planURLChanged);
    assign(m_shareBaseURL, {}, &CloudStore::shareBaseURLChanged);
    cancelConnect();
    assign(m_connectError, {}, &CloudStore::connectErrorChanged);
    assign(m_signedOutNotice, {}, &CloudStore::signedOutNoticeChanged);
    emit serverURLChanged();
    if (m_token)
        startRefresh();
}

bool CloudStore::isTrustedLink(const QUrl& link) const
{
    return SecurityPolicy::isAllowedLinkForBases(link, {m_serverURL, m_shareBaseURL});
}

void CloudStore::forgetAccount()
{
    assign(m_user, {}, &CloudStore::userChanged);
    assign(m_usage, {}, &CloudStore::usageChanged);
    assign(m_recentUploads, {}, &CloudStore::recentUploadsChanged);
}

void CloudStore::addUpload(const Media& media, const Session& sentFor)
{
    if (sentFor != session())
        return;
    QList<Media> uploads = m_recentUploads;
    uploads.prepend(media);
    if (uploads.size() > 5)
        uploads.removeLast();
    assign(m_recentUploads, std::move(uploads), &CloudStore::recentUploadsChanged);
    startRefresh();
}

void CloudStore::startRefresh()
{
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void CloudStore::beginConnect(bool switchAccount, bool registerAccount)
{
    const QString state = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    const QString verifier = SecurityPolicy::makeCodeVerifier();
    assign(m_connectError, {}, &CloudStore::connectErrorChanged);
    assign(m_signedOutNotice, {}, &CloudStore::signedOutNoticeChanged);

    const QString query = CloudAddress::encodedQuery({
        {QStringLiteral("state"), state},
        {QStringLiteral("device"), deviceName()},
        {QStringLiteral("code_challenge"), SecurityPolicy::codeChallenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    });
    const QString page = switchAccount ? QStringLiteral("/connect/switch") : QStringLiteral("/connect");
    std::optional<QUrl> address = CloudAddress::make(m_serverURL, page + QLatin1Char('?') + query);
    if (address && registerAccount && !switchAccount) {
        const QString next = QStringLiteral("/connect?") + query;
        if (auto registerAddress = CloudAddress::make(
                m_serverURL, QString::fromLatin1(registerPath) + QLatin1Char('?') +
                                 CloudAddress::encodedQuery({{QStringLiteral("next"), next}})))
            address = registerAddress;
    }
    // Without an address there is nothing to wait for: say so now rather than leave an attempt
    // pending that no page can answer.
    if (!address) {
        cancelConnect();
        assign(m_connectError, std::optional(L("Invalid server URL.")), &CloudStore::connectErrorChanged);
        return;
    }
    if (!SecurityPolicy::isSecureTransport(*address)) {
        cancelConnect();
        assign(m_connectError,
               std::optional(L("Pelmot Cloud at %@ isn’t a secure address. Use an https address.", m_serverURL)),
               &CloudStore::connectErrorChanged);
        return;
    }
    m_pendingCodeVerifier = verifier;
    m_connectDeadline = QDeadlineTimer(m_signInTimeLimit);
    assign(m_unopenedSignInPage, {}, &CloudStore::unopenedSignInPageChanged);
    assign(m_pendingConnectState, std::optional(state), &CloudStore::pendingConnectStateChanged);
    m_openBrowser(*address, [self = QPointer(this), state, page = *address] {
        if (self && self->m_pendingConnectState == state)
            self->assign(self->m_unopenedSignInPage, std::optional(page), &CloudStore::unopenedSignInPageChanged);
    });
}

void CloudStore::cancelConnect()
{
    assign(m_pendingConnectState, {}, &CloudStore::pendingConnectStateChanged);
    assign(m_unopenedSignInPage, {}, &CloudStore::unopenedSignInPageChanged);
    m_pendingCodeVerifier.reset();
}

QCoro::Task<void> CloudStore::finishConnect(QUrl callback)
{
    const QUrlQuery query(callback);
    const auto items = callback.hasQuery() ? std::optional(query.queryItems(QUrl::FullyDecoded)) : std::nullopt;
    const QHash<QString, QString> values = SecurityPolicy::queryDictionary(items);
    if (!m_pendingConnectState)
        co_return;
    if (m_connectDeadline.hasExpired()) {
        cancelConnect();
        co_return;
    }
    const auto state = values.constFind(QStringLiteral("state"));
    if (state == values.cend() || *state != *m_pendingConnectState)
        co_return;
    // Used up before the first wait, so a repeated callback finds nothing pending.
    const std::optional<QString> verifier = m_pendingCodeVerifier;
    cancelConnect();
    if (values.contains(QStringLiteral("error")))
        co_return;
    const QString code = values.value(QStringLiteral("code"));
    if (code.isEmpty())
        co_return;

    const quint64 generation = m_serverGeneration;
    JsonFields fields{{QStringLiteral("code"), code}};
    if (verifier)
        fields.append({QStringLiteral("code_verifier"), *verifier});
    QPointer<CloudStore> self(this);
    const auto body = co_await rawRequest(QStringLiteral("POST"), QStringLiteral("/connect/exchange"), fields, false);
    if (!self || generation != m_serverGeneration)
        co_return;
    const std::expected<CloudAuthResponse, CloudError> answer =
        body ? decodeAnswer<CloudAuthResponse>(body->bytes) : std::unexpected(body.error());
    if (!answer) {
        assign(m_connectError, std::optional(answer.error().errorDescription()), &CloudStore::connectErrorChanged);
        co_return;
    }
    if (m_token) {
        co_await rawRequest(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), std::nullopt, true);
        // The user may have left the server while the older token was being ended.
        if (!self || generation != m_serverGeneration)
            co_return;
    }
    co_await store(*answer);
    activateApplication();
}

QCoro::Task<void> CloudStore::store(CloudAuthResponse answer)
{
    const QString server = m_serverURL;
    const quint64 generation = m_serverGeneration;
    QPointer<CloudStore> self(this);
    // The keyring may first ask its user to unlock it, in a prompt that can stay open for minutes:
    // the program goes on drawing and answering meanwhile. The future is named rather than awaited
    // where it is made: g++ 12 frees such a temporary while the coroutine still waits on it.
    QFuture<std::expected<void, platform::KeychainError>> saving =
        QtConcurrent::run(&m_keyringWrites, [&keychain = m_keychain, token = answer.token, server] {
            // Without a keyring the sign-in lasts for this run only: the token is never kept anywhere
            // else.
            auto saved = keychain.save(token, server);
            // An older token of this server, ended at the server just now, must not come back next run.
            if (!saved)
                keychain.remove(server);
            return saved;
        });
    const auto saved = co_await saving;
    if (!self || generation != m_serverGeneration)
        co_return;
    if (!saved)
        qCWarning(lcCloud) << "The sign-in could not be kept in the keyring:" << saved.error().message;
    m_token = answer.token;
    assign(m_signInRemembered, saved.has_value(), &CloudStore::signInRememberedChanged);
    assign(m_user, std::optional(answer.user), &CloudStore::userChanged);
    assign(m_signedOutNotice, {}, &CloudStore::signedOutNoticeChanged);
    startRefresh();
}

std::optional<QUrl> CloudStore::accountLink(const std::optional<QString>& sent, const QString& fallbackPath) const
{
    if (sent) {
        const QUrl link(*sent, QUrl::StrictMode);
        if (link.isValid() && SecurityPolicy::isAllowedLinkForBases(link, {m_serverURL}))
            return link;
    }
    return CloudAddress::make(m_serverURL, fallbackPath);
}

QCoro::Task<void> CloudStore::refresh()
{
    if (!m_token)
        co_return;
    const Session asked = session();
    QPointer<CloudStore> self(this);
    const auto body = co_await rawRequest(QStringLiteral("GET"), QStringLiteral("/api/me"), std::nullopt, true);
    // The account of a sign-in that ended meanwhile (a rejected token, a sign-out, another account
    // or server) must not come back.
    if (!self || !body || asked != session())
        co_return;
    const auto answer = decodeAnswer<CloudMeResponse>(body->bytes);
    if (!answer)
        co_return;
    assign(m_user, std::optional(answer->user), &CloudStore::userChanged);
    assign(m_usage, std::optional(answer->usage), &CloudStore::usageChanged);
    assign(m_shareBaseURL, answer->shareBaseUrl, &CloudStore::shareBaseURLChanged);
    assign(m_dashboardURL, accountLink(answer->dashboardUrl, {}), &CloudStore::dashboardURLChanged);
    assign(m_accountURL, accountLink(answer->accountUrl, QStringLiteral("/account")), &CloudStore::accountURLChanged);
    assign(m_planURL, accountLink(answer->planUrl, QStringLiteral("/advanced")), &CloudStore::planURLChanged);
    co_await refreshRecent();
}

QCoro::Task<void> CloudStore::refreshRecent()
{
    const Session asked = session();
    QPointer<CloudStore> self(this);
    const auto body =
        co_await rawRequest(QStringLiteral("GET"), QStringLiteral("/api/media?limit=5"), std::nullopt, true);
    if (!self || !body || asked != session())
        co_return;
    if (const auto answer = decodeAnswer<CloudListResponse>(body->bytes))
        assign(m_recentUploads, answer->items, &CloudStore::recentUploadsChanged);
}

QCoro::Task<void> CloudStore::signOut()
{
    const QString server = m_serverURL;
    const quint64 generation = m_serverGeneration;
    QPointer<CloudStore> self(this);
    co_await rawRequest(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), std::nullopt, true);
    if (!self)
        co_return;
    m_keychain.remove(server);
    // Had the user moved to another server meanwhile, its account is not the one signed out.
    if (generation != m_serverGeneration)
        co_return;
    m_token.reset();
    assign(m_signInRemembered, true, &CloudStore::signInRememberedChanged);
    forgetAccount();
    assign(m_signedOutNotice, {}, &CloudStore::signedOutNoticeChanged);
}

std::expected<void, CloudError> CloudStore::check(int status, const QByteArray& body)
{
    if (status >= 200 && status <= 299)
        return {};
    const auto answer = CloudCoding::decode<CloudErrorResponse>(body);
    if (status == 401) {
        if (answer && answer->twoFactorRequired.value_or(false))
            return std::unexpected(CloudError::twoFactorRequired());
        return std::unexpected(CloudError::unauthorized());
    }
    if (answer && answer->error)
        return std::unexpected(CloudError::message(*answer->error));
    return std::unexpected(CloudError::message(L("Server error %d.", status)));
}


void CloudStore::tokenWasRejected(const std::optional<QString>& token, const QString& server)
{
    if (!token || !m_token || *token != *m_token || server != m_serverURL)
        return;
    m_keychain.remove(m_serverURL);
    m_token.reset();
    assign(m_signInRemembered, true, &CloudStore::signInRememberedChanged);
    forgetAccount();
    assign(m_signedOutNotice, std::optional(L("You were signed out. Sign in again.")),
           &CloudStore::signedOutNoticeChanged);
}

CloudError CloudStore::unreachable() const
{
    return CloudError::message(L("Can’t reach Pelmot Cloud at %@. Is the server running?", m_serverURL));
}

QCoro::Task<std::expected<CloudStore::Body, CloudError>> CloudStore::rawRequest(QString method, QString path,
                                                                           std::optional<JsonFields> json,
                                                                           bool authorized)
{
    const std::optional<QUrl> address = CloudAddress::make(m_serverURL, path);
    if (!address)
        co_return std::unexpected(CloudError::message(L("Invalid server URL.")));
    // Everything this layer sends is a secret or asks for one: the token, or the code and verifier
    // that obtain it.
    if (!SecurityPolicy::isSecureTransport(*address))
        co_return std::unexpected(
            CloudError::message(L("Pelmot Cloud at %@ isn’t a secure address. Use an https address.", m_serverURL)));

    QNetworkRequest request(*address);
    std::optional<QString> sentToken;
    const QString sentServer = m_serverURL;
    if (authorized) {
        if (!m_token)
            co_return std::unexpected(CloudError::notSignedIn());
        sentToken = m_token;
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    }
    QByteArray body;
    if (json) {
        coding::Json object = coding::Json::object();
        for (const auto& [name, value] : *json)
            object[coding::toStd(name)] = coding::toStd(value);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        body = coding::serialize(object);
    }

    QPointer<CloudStore> self(this);
    // A redirect must not carry the token or the code to another host.
    BoundedTransfer transfer(
        request, [&](const QNetworkRequest& r) { return m_network->sendCustomRequest(r, method.toUtf8(), body); },
        m_transferLimits.sending(body.size()), RedirectRule::sameOrigin);
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto finishing = transfer.finished();
    co_await finishing;
    if (!self)
        co_return std::unexpected(CloudError::message({}));
    // A server that never answers in time is as good as unreachable; the address named is the
    // one in use now, which the user may have changed meanwhile.
    const auto failure = transfer.failure();
    if (failure == BoundedTransfer::Failure::tooSlow || (!failure && transfer.status() == 0))
        co_return std::unexpected(unreachable());
    if (failure)
        co_return std::unexpected(CloudError::message(BoundedTransfer::message(*failure)));
    const int status = transfer.status();
    const QByteArray answer = transfer.body();
    if (auto checked = check(status, answer); !checked) {
        if (checked.error().kind == CloudError::Kind::unauthorized && authorized)
            tokenWasRejected(sentToken, sentServer);
        co_return std::unexpected(checked.error());
    }
    co_return Body{answer};
}

} // namespace pelmot
