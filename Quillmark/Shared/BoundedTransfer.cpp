#include "Quillmark/Shared/BoundedTransfer.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"

#include <QCoro/QCoroNetworkReply>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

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

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// A redirect asks again with GET where browsers do: after a 303 to anything but HEAD, and after a
// 301 or 302 to a POST. The others repeat the request as it was, body included.
bool redirectAsksWithGet(int status, QNetworkAccessManager::Operation operation)
{
    if (status == 303)
        return operation != QNetworkAccessManager::HeadOperation;
    return (status == 301 || status == 302) && operation == QNetworkAccessManager::PostOperation;
}

// The port named or, where none is, the scheme's own: "https://host" and "https://host:443" are
// one origin.
int effectivePort(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && effectivePort(a) == effectivePort(b);
}
} // namespace

// Shared with the replies' handlers, which may run after the transfer is gone and before Qt has
// deleted the replies.
struct BoundedTransfer::State {
    // The reply now being answered; the earlier ones of its redirects live until the transfer
    // ends, since the caller may have hung the request's body on the first.
    QPointer<QNetworkReply> reply;
    std::vector<QPointer<QNetworkReply>> earlier;
    Send send;
    RedirectRule redirects = RedirectRule::sameOrigin;
    int redirectsLeft = 0;
    TransferLimits limits;
    Receiver receiver;
    QByteArray body;
    std::optional<Failure> failure;
    qint64 received = 0;
    qint64 sentEarlier = 0;
    qint64 sent = 0;
    qint64 windows = 0;
    QPointer<QTimer> deadline;
    QPointer<QTimer> window;
    QPointer<QTimer> quiet;

    // Qt follows a redirect with a new request whose read bound arrives a few turns of the event
    // queue later, while its network thread reads without one. Each request is sent here instead,
    // and bounded before the event queue turns.
    void start(const QNetworkRequest& request, const Send& sendIt, const std::shared_ptr<State>& self)
    {
        QNetworkReply* next = sendIt(request);
        next->setReadBufferSize(readAhead);
        if (reply)
            earlier.push_back(reply);
        reply = next;
        QObject::connect(next, &QNetworkReply::metaDataChanged, next, [self] {
            self->heard();
            self->checkAnnouncedSize();
        });
        QObject::connect(next, &QNetworkReply::readyRead, next, [self, next] {
            self->heard();
            self->take(next->readAll());
        });
        QObject::connect(next, &QNetworkReply::uploadProgress, next, [self](qint64 now, qint64) {
            if (self->sentEarlier + now != self->sent)
                self->heard();
            self->sent = self->sentEarlier + now;
        });
    }

    // After the current reply finished: sends its redirect on when the rule allows it, and says
    // whether it did.
    bool followRedirect(const std::shared_ptr<State>& self)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (failure || reply->error() != QNetworkReply::NoError || !isRedirect(status) || target.isEmpty())
            return false;
        const QUrl from = reply->url();
        const QUrl next = from.resolved(target);
        const bool allowed = redirects == RedirectRule::sameOrigin ? sameOrigin(from, next) : SecurityPolicy::isSecureTransport(next);
        if (!allowed || (next.scheme() != QLatin1String("https") && next.scheme() != QLatin1String("http"))) {
            failure = Failure::redirectRefused;
            return false;
        }
        // Past the limit the caller sees the last redirect's own status.
        if (redirectsLeft-- <= 0)
            return false;
        QNetworkRequest request = reply->request();
        request.setUrl(next);
        sentEarlier = sent;
        if (redirectAsksWithGet(status, reply->operation())) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
            request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
            QNetworkAccessManager* network = reply->manager();
            start(request, [network](const QNetworkRequest& r) { return network->get(r); }, self);
        } else {
            start(request, send, self);
        }
        return true;
    }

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
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (received > limits.maxReplyBytes)
            stop(Failure::tooLarge);
        else if (isRedirect(status))
            return; // a redirect's own page is nobody's answer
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

    // Something moved: the silence starts again.
    void heard()
    {
        if (quiet)
            quiet->start();
    }

    void checkAnnouncedSize()
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!isRedirect(status) && length.isValid() && length.toLongLong() > limits.maxReplyBytes)
            stop(Failure::tooLarge);
    }
};

BoundedTransfer::BoundedTransfer(QNetworkRequest request, const Send& send, TransferLimits limits, RedirectRule redirects,
                                 Receiver receiver)
    : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State>& state = m_state;
    state->limits = limits;
    state->receiver = std::move(receiver);
    state->send = send;
    state->redirects = redirects;
    state->redirectsLeft = request.maximumRedirectsAllowed();
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    state->start(request, send, state);

    // The timers span every redirect, so they hang on the first reply, which lives until the end.
    QNetworkReply* first = state->reply;
    const auto limit = [first, state](std::chrono::milliseconds interval, bool repeating, auto onTimeout) {
        auto* timer = new QTimer(first);
        timer->setSingleShot(!repeating);
        QObject::connect(timer, &QTimer::timeout, first, [state, onTimeout] { onTimeout(*state); });
        timer->start(interval);
        return timer;
    };
    if (limits.deadline.count() > 0)
        state->deadline = limit(limits.deadline, false, [](State& s) { s.stop(Failure::tooSlow); });
    if (limits.minimumRate > 0)
        state->window = limit(limits.rateWindow, true, [](State& s) { s.checkRate(); });
    if (limits.silence.count() > 0)
        state->quiet = limit(limits.silence, false, [](State& s) { s.stop(Failure::tooSlow); });
}

BoundedTransfer::~BoundedTransfer()
{
    std::vector<QPointer<QNetworkReply>> replies = std::move(m_state->earlier);
    replies.push_back(m_state->reply);
    for (QNetworkReply* reply : replies) {
        if (!reply)
            continue;
        // Nobody waits any more: no signal may reach a coroutine that is gone. This may run inside
        // the reply's own abort(), which tells the network thread to drop the connection after it
        // has announced the end.
        stopListening(reply);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

QNetworkReply& BoundedTransfer::reply() const { return *m_state->reply; }

QCoro::Task<void> BoundedTransfer::finished()
{
    do {
        QNetworkReply* reply = m_state->reply;
        co_await reply;
        // What the last signal left unread, when the reply finished without announcing it.
        if (m_state->reply && m_state->reply->bytesAvailable() > 0)
            m_state->take(m_state->reply->readAll());
    } while (m_state->reply && m_state->followRedirect(m_state));
    if (m_state->deadline)
        m_state->deadline->stop();
    if (m_state->window)
        m_state->window->stop();
    if (m_state->quiet)
        m_state->quiet->stop();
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
    if (minimumRate > 0 && deadline.count() > 0)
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
