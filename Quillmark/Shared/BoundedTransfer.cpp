#include "Quillmark/Shared/BoundedTransfer.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"

#include <QCoro/QCoroNetworkReply>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace pelmot {

namespace {
// How far Qt's network thread may read ahead of the handlers. Unbounded, it queues everything
// the server sends while the main thread is busy, whatever the size cap says; bounded, it waits
// until the handler has taken what it passed on.
constexpr qint64 readAhead = qint64(256) << 10;

// Cuts the reply off from everyone who listens to it, but not from Qt's network thread: the reply
// reaches that thread through signals of its implementation class, and the abort that closes the
// connection travels on one of them.
void stopListening(QNetworkReply* reply)
{
    const QMetaObject& api = QNetworkReply::staticMetaObject;
    for (int i = QObject::staticMetaObject.methodCount(); i < api.methodCount(); ++i) {
        if (const QMetaMethod method = api.method(i); method.methodType() == QMetaMethod::Signal)
            QObject::disconnect(reply, method, nullptr, QMetaMethod());
    }
}
} // namespace

// Shared with the reply's handlers, which may run after the transfer is gone and before Qt has
// deleted the reply.
struct BoundedTransfer::State {
    QPointer<QNetworkReply> reply;
    TransferLimits limits;
    Receiver receiver;
    QByteArray body;
    std::optional<Failure> failure;
    qint64 received = 0;
    qint64 sent = 0;
    qint64 windows = 0;

    void stop(Failure why)
    {
        if (failure || !reply || reply->isFinished())
            return;
        failure = why;
        // Qt finishes the reply inside abort(); nothing may touch this state's owner after it.
        reply->abort();
    }

    void take(const QByteArray& piece)
    {
        if (failure)
            return;
        received += piece.size();
        if (received > limits.maxReplyBytes)
            stop(Failure::tooLarge);
        else if (!receiver)
            body += piece;
        else if (!receiver(piece))
            stop(Failure::refusedByReceiver);
    }

    // The average since the start counts, so a pause after a good run (a server storing an
    // upload before it answers) is carried by what moved before it.
    void checkRate()
    {
        ++windows;
        const qint64 needed = limits.minimumRate * limits.rateWindow.count() * windows / 1000;
        if (received + sent < std::max<qint64>(needed, 1))
            stop(Failure::tooSlow);
    }

    void checkAnnouncedSize()
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((status < 300 || status > 399) && length.isValid() && length.toLongLong() > limits.maxReplyBytes)
            stop(Failure::tooLarge);
    }
};

BoundedTransfer::BoundedTransfer(QNetworkRequest request, const Send& send, TransferLimits limits, RedirectRule redirects,
                                 Receiver receiver)
    : m_state(std::make_shared<State>())
{
    m_state->limits = limits;
    m_state->receiver = std::move(receiver);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects == RedirectRule::sameOrigin
                                                                       ? QNetworkRequest::SameOriginRedirectPolicy
                                                                       : QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = send(request);
    reply->setReadBufferSize(readAhead);
    m_state->reply = reply;
    const std::shared_ptr<State> state = m_state;

    if (redirects == RedirectRule::secureTransport) {
        QObject::connect(reply, &QNetworkReply::redirected, reply, [state](const QUrl& next) {
            if (SecurityPolicy::isSecureTransport(next))
                emit state->reply->redirectAllowed();
            else
                state->stop(Failure::redirectRefused);
        });
    }
    // After a redirect Qt sends a new request from its event queue, and the new request starts
    // without the bound. Two turns of the queue later that request exists, and the bound reaches
    // the network thread before any byte of its answer.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply] {
        QMetaObject::invokeMethod(reply, [reply] {
            QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] { state->checkAnnouncedSize(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] { state->take(state->reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [state](qint64 sent, qint64) { state->sent = sent; });

    // Both timers are the reply's children, so they end with it.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [state] { state->stop(Failure::tooSlow); });
    deadline->start(limits.deadline);
    auto* window = new QTimer(reply);
    QObject::connect(window, &QTimer::timeout, reply, [state] { state->checkRate(); });
    window->start(limits.rateWindow);
    QObject::connect(reply, &QNetworkReply::finished, reply, [deadline, window] {
        deadline->stop();
        window->stop();
    });
}

BoundedTransfer::~BoundedTransfer()
{
    QNetworkReply* reply = m_state->reply;
    if (!reply)
        return;
    // Nobody waits any more: no signal may reach a coroutine that is gone. This may run inside
    // the reply's own abort(), which tells the network thread to drop the connection after it has
    // announced the end.
    stopListening(reply);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

QNetworkReply& BoundedTransfer::reply() const { return *m_state->reply; }

QCoro::Task<void> BoundedTransfer::finished()
{
    QNetworkReply* reply = m_state->reply;
    co_await reply;
    // What the last signal left unread, when the reply finished without announcing it.
    if (m_state->reply && m_state->reply->bytesAvailable() > 0)
        m_state->take(m_state->reply->readAll());
}

std::optional<BoundedTransfer::Failure> BoundedTransfer::failure() const { return m_state->failure; }

int BoundedTransfer::status() const
{
    return m_state->reply ? m_state->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

const QByteArray& BoundedTransfer::body() const { return m_state->body; }

TransferLimits TransferLimits::sending(qint64 bytes) const
{
    TransferLimits longer = *this;
    if (minimumRate > 0)
        longer.deadline += std::chrono::milliseconds(bytes * 1000 / minimumRate);
    return longer;
}

QString BoundedTransfer::message(Failure failure)
{
    switch (failure) {
    case Failure::tooSlow:
        return L("The server took too long to answer.");
    case Failure::tooLarge:
        return L("The server’s answer is too large.");
    case Failure::redirectRefused:
        return L("The server sent the request on to an address that isn’t allowed.");
    case Failure::refusedByReceiver:
        // The receiver knows its own reason.
        break;
    }
    return {};
}

} // namespace pelmot
