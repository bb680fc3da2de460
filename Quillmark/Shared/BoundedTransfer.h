#pragma once

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace pelmot {

// What one HTTP exchange may cost. A server that answers slowly enough never trips a per-byte
// time-out, so the whole exchange has a deadline and each span of it a minimum rate. A transfer
// whose length nobody can foresee (a large upload) is held to a limit on silence instead.
// A zero duration or rate sets no limit.
struct TransferLimits {
    // From sending the request to the last byte of the answer.
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    // At the end of each span this long, the exchange must have moved `minimumRate` bytes a second
    // on average since it began, sent and received together; a server that does not answer at all
    // is given up after the first span.
    std::chrono::milliseconds rateWindow = std::chrono::seconds(15);
    qint64 minimumRate = 256;
    // The longest time nothing may be sent or received.
    std::chrono::milliseconds silence{0};
    // The largest body the answer may have.
    qint64 maxReplyBytes = qint64(4) << 20;

    // These limits with the time added that sending `bytes` takes at the minimum rate.
    TransferLimits sending(qint64 bytes) const;
};

// Where a redirect may lead, hop by hop.
enum class RedirectRule {
    // The same scheme, host and port: a request that carries a secret.
    sameOrigin,
    // Secure transport: HTTPS, or plain HTTP to this machine.
    secureTransport,
};

// One HTTP exchange, redirects included, held to its limits and its redirect rule. The reply is
// released with deleteLater, as Qt may still be inside the reply's own signals when the awaiting
// coroutine goes on. Not copyable; keep it where the coroutine keeps its locals.
class BoundedTransfer {
public:
    enum class Failure { tooSlow, tooLarge, redirectRefused, refusedByReceiver };
    // Sends the prepared request; the caller picks the verb and the body. Called again for each
    // redirect that keeps the verb, which sends the body again.
    using Send = std::function<QNetworkReply*(const QNetworkRequest&)>;
    // Takes each piece of the body in place of keeping it; false ends the exchange.
    using Receiver = std::function<bool(const QByteArray&)>;

    BoundedTransfer(QNetworkRequest request, const Send& send, TransferLimits limits, RedirectRule redirects,
                    Receiver receiver = {});
    ~BoundedTransfer();
    BoundedTransfer(const BoundedTransfer&) = delete;
    BoundedTransfer& operator=(const BoundedTransfer&) = delete;

    QNetworkReply& reply() const;
    QCoro::Task<void> finished();
    // Why the exchange was ended early, when it was.
    std::optional<Failure> failure() const;
    // The HTTP status, 0 when no answer arrived.
    int status() const;
    // The body received, unless a receiver took it.
    const QByteArray& body() const;

    // The user's text for a failure of this layer; empty for the receiver's refusal.
    static QString message(Failure failure);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace pelmot
