#pragma once

#include "Quillmark/Cloud/CloudError.h"
#include "Quillmark/Cloud/CloudRecords.h"
#include "Quillmark/Shared/BoundedTransfer.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace pelmot {

namespace platform {
class Defaults;
class Keychain;
} // namespace platform

struct CloudAuthResponse;

// The one client of the cloud sharing service: the server it talks to, the signed-in account with
// its storage use, recent uploads and web pages, and the browser sign-in. Lives on the main thread;
// each field's signal fires only when the field's value really changes.
class CloudStore : public QObject {
    Q_OBJECT
public:
    using User = CloudUser;
    using Usage = CloudUsage;
    using Media = CloudMedia;
    using UploadOptions = CloudUploadOptions;

    // What the client reaches outside itself; tests put their own in.
    struct Services {
        // The desktop's secret store when null.
        platform::Keychain* keychain = nullptr;
        // The standard user defaults when null.
        platform::Defaults* defaults = nullptr;
        // Opens a page in the user's browser, calling `failed` when none could be opened; the
        // desktop's default browser when empty.
        std::function<void(const QUrl& page, std::function<void()> failed)> openBrowser;
        // Whether this is an installed run; decided from where the program runs when absent.
        std::optional<bool> installedRun;
        // How long a browser sign-in waits for its callback.
        std::chrono::milliseconds signInTimeLimit = std::chrono::minutes(10);
        // What one request of the account's may take; a request with a body adds the time it needs.
        TransferLimits transferLimits{.deadline = std::chrono::seconds(60), .rateWindow = std::chrono::seconds(20)};
        // A file upload may take as long as the connection needs, as long as it keeps moving.
        TransferLimits uploadLimits{.deadline = {}, .minimumRate = 0, .silence = std::chrono::seconds(60)};
    };

    explicit CloudStore(QObject* parent = nullptr);
    explicit CloudStore(Services services, QObject* parent = nullptr);
    ~CloudStore() override;

    // The production server for an installed run, a local development server otherwise.
    static QString defaultServer();

    const QString& serverURL() const { return m_serverURL; }
    // Saves the address; a different one forgets the account and any sign-in in progress, and
    // loads the account of the new server when the keyring holds its token.
    void setServerURL(const QString& serverURL);

    const std::optional<User>& user() const { return m_user; }
    const std::optional<Usage>& usage() const { return m_usage; }
    const QList<Media>& recentUploads() const { return m_recentUploads; }
    const std::optional<QUrl>& dashboardURL() const { return m_dashboardURL; }
    const std::optional<QUrl>& accountURL() const { return m_accountURL; }
    const std::optional<QUrl>& planURL() const { return m_planURL; }
    const std::optional<QString>& shareBaseURL() const { return m_shareBaseURL; }
    const std::optional<QString>& signedOutNotice() const { return m_signedOutNotice; }
    const std::optional<QString>& pendingConnectState() const { return m_pendingConnectState; }
    const std::optional<QString>& connectError() const { return m_connectError; }
    // The sign-in page of the waiting attempt when no browser could be opened for it, for the user
    // to take to a browser by hand.
    const std::optional<QUrl>& unopenedSignInPage() const { return m_unopenedSignInPage; }
    // The bearer token of the current server, if the keyring or a sign-in gave one. The keyring is
    // read off the main thread when the store is made; until it answers there is none.
    const std::optional<QString>& token() const { return m_token; }

    // False while the sign-in lives in memory only, because no keyring took its token.
    bool isSignInRemembered() const { return m_signInRemembered; }
    // A token alone, before its account has loaded, is not signed in.
    bool isSignedIn() const { return m_user.has_value(); }
    // Secure transport to the server's host or to the host of the share links.
    bool isTrustedLink(const QUrl& link) const;

    // Opens the server's sign-in page (or its switch-account or create-account page) in the
    // browser; an attempt already waiting is replaced. The attempt waits even when no browser
    // opens, as the page can still be taken to one by hand.
    void beginConnect(bool switchAccount, bool registerAccount);
    void cancelConnect();
    // The browser's return through the URL scheme (host "auth"): accepted once, only for the
    // attempt waiting with the same state and within its time limit; anything else is ignored.
    QCoro::Task<void> finishConnect(QUrl callback);

    // Loads the account, its web pages and then the recent uploads; failures change nothing.
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshRecent();
    // Ends the token at the server when it can and forgets it here in any case.
    QCoro::Task<void> signOut();

    // The local sign-out after the server refused `token`, done only while that token and server
    // are still the current ones, so a late answer for an older sign-in changes nothing.
    void tokenWasRejected(const std::optional<QString>& token, const QString& server);

    // Sorts an HTTP answer: success passes; 401 is `twoFactorRequired` when its body says so and
    // `unauthorized` otherwise; any other status carries the server's text or the generic one.
    static std::expected<void, CloudError> check(int status, const QByteArray& body);
    // What a request that got no answer at all says: the server in use cannot be reached.
    CloudError unreachable() const;

    // The sign-in a request is sent for. Its answer is applied only while that sign-in is still
    // the current one: after a sign-out, another account or another server it changes nothing.
    struct Session {
        quint64 serverGeneration = 0;
        std::optional<QString> token;
        bool operator==(const Session&) const = default;
    };
    Session session() const { return {m_serverGeneration, m_token}; }

    // Every request of this client shares one network manager and its limits.
    QNetworkAccessManager& network() const { return *m_network; }
    const TransferLimits& transferLimits() const { return m_transferLimits; }
    const TransferLimits& uploadLimits() const { return m_uploadLimits; }
    // A finished upload goes in front of the recent uploads (which keep five) and the account is
    // reloaded, as its usage changed; nothing happens when `sentFor` is no longer the session.
    void addUpload(const Media& media, const Session& sentFor);

signals:
    void serverURLChanged();
    void userChanged();
    void usageChanged();
    void recentUploadsChanged();
    void dashboardURLChanged();
    void accountURLChanged();
    void planURLChanged();
    void shareBaseURLChanged();
    void signedOutNoticeChanged();
    void pendingConnectStateChanged();
    void connectErrorChanged();
    void unopenedSignInPageChanged();
    void signInRememberedChanged();

private:
    using JsonFields = QList<QPair<QString, QString>>;
    // A bare QByteArray would let a null pointer convert into the task's result type, which
    // makes the coroutine library's own null checks ambiguous.
    struct Body {
        QByteArray bytes;
    };

    QCoro::Task<std::expected<Body, CloudError>> rawRequest(QString method, QString path,
                                                                   std::optional<JsonFields> json, bool authorized);
    QCoro::Task<void> store(CloudAuthResponse answer);
    void readStoredToken();
    void startRefresh();
    void forgetAccount();
    std::optional<QUrl> accountLink(const std::optional<QString>& sent, const QString& fallbackPath) const;

    template <typename T>
    void assign(T& field, T value, void (CloudStore::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        emit(this->*changed)();
    }

    platform::Keychain& m_keychain;
    platform::Defaults& m_defaults;
    std::function<void(const QUrl&, std::function<void()>)> m_openBrowser;
    std::chrono::milliseconds m_signInTimeLimit;
    TransferLimits m_transferLimits;
    TransferLimits m_uploadLimits;
    QNetworkAccessManager* m_network;

    QString m_serverURL;
    // Counts changes of the server, so an answer can tell that the user left its server even
    // when the address was later set back.
    quint64 m_serverGeneration = 0;
    std::optional<User> m_user;
    std::optional<Usage> m_usage;
    QList<Media> m_recentUploads;
    std::optional<QUrl> m_dashboardURL;
    std::optional<QUrl> m_accountURL;
    std::optional<QUrl> m_planURL;
    std::optional<QString> m_shareBaseURL;
    std::optional<QString> m_signedOutNotice;
    std::optional<QString> m_token;
    QFuture<std::optional<QString>> m_storedTokenRead;
    QThreadPool m_keyringWrites;
    std::optional<QString> m_pendingConnectState;
    std::optional<QString> m_connectError;
    std::optional<QUrl> m_unopenedSignInPage;
    bool m_signInRemembered = true;
    std::optional<QString> m_pendingCodeVerifier;
    QDeadlineTimer m_connectDeadline;
};

} // namespace pelmot
