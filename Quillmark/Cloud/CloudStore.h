#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <optional>

namespace pelmot {

// The cloud service client.
//
// Stand-in until the cloud client is built: nobody is ever signed in, no link is trusted, and a
// sign-in callback is received and dropped.
class CloudStore : public QObject {
    Q_OBJECT
public:
    // What the server returns for an uploaded item.
    struct Media {
        QString name;
        QString kind;
        QString shareUrl;
        bool operator==(const Media&) const = default;
    };

    explicit CloudStore(QObject* parent = nullptr);

    bool isSignedIn() const { return false; }
    QList<Media> recentUploads() const { return {}; }
    std::optional<QUrl> dashboardURL() const { return std::nullopt; }
    bool isTrustedLink(const QUrl&) const { return false; }
    // Completes or abandons a browser sign-in from its callback URL (host "auth").
    QCoro::Task<void> finishConnect(QUrl callback);
    // Sign-in callbacks received so far.
    int receivedCallbacks() const { return m_receivedCallbacks; }

private:
    int m_receivedCallbacks = 0;
};

} // namespace pelmot
