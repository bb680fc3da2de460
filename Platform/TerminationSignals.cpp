#include "Platform/TerminationSignals.h"

#include "Platform/Logging.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace pelmot::platform {

namespace {

constexpr std::array terminationSignals{SIGTERM, SIGHUP, SIGINT};

// The pipe's writing end, for the handler; -1 while no instance exists.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in signal context");

void onTerminationSignal(int signal)
{
    // The handler may interrupt code that is about to read errno.
    const int interrupted = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe.load(std::memory_order_relaxed), &number, 1);
    errno = interrupted;
}

} // namespace

struct TerminationSignals::Private {
    std::array<int, 2> pipe{-1, -1};
    std::array<struct sigaction, terminationSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    Q_ASSERT(signalPipe.load() == -1);
    // Neither end ever blocks: a full pipe already holds a request to end, and the reader stops
    // once the pipe is empty.
    if (::pipe2(d->pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlatform) << "Cannot receive termination signals:" << std::strerror(errno);
        return;
    }
    signalPipe.store(d->pipe[1]);
    d->notifier = std::make_unique<QSocketNotifier>(d->pipe[0], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts go on, so that no other code of the process sees EINTR for it.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < terminationSignals.size(); ++i)
        ::sigaction(terminationSignals[i], &action, &d->previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (d->pipe[0] < 0)
        return;
    for (std::size_t i = 0; i < terminationSignals.size(); ++i)
        ::sigaction(terminationSignals[i], &d->previous[i], nullptr);
    signalPipe.store(-1);
    d->notifier.reset();
    for (const int end : d->pipe)
        ::close(end);
}

void TerminationSignals::readPending()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(d->pipe[0], numbers, sizeof numbers);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}

} // namespace pelmot::platform
