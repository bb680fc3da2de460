/*
 * Turns a quit event into an asynchronous sequence by swallowing it and starting a coroutine in
 * its place. Once finishWork is over, leaveLoop runs from the event loop and ends it, either
 * directly or with a second quit event that the filter lets through. The flags shared by these
 * methods keep repeated requests from starting a step twice.
 */
#include "Quillmark/Shell/ApplicationEnd.h"

#include "Platform/Logging.h"
#include "Platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QEvent>

namespace pelmot {

ApplicationEnd::ApplicationEnd(platform::TerminationSignals& terminationSignals, Steps steps, QObject* parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
    connect(&terminationSignals, &platform::TerminationSignals::received, this, [this](int signal) {
        qCInfo(lcShell, "ending on signal %d", signal);
        m_signalled = true;
        QCoreApplication::quit();
    });
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationEnd::~ApplicationEnd() = default;

bool ApplicationEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_passing)
        return false;
    // m_asking is not consulted here, so a signal starts the end beside a question still open;
    // m_finishing alone keeps finishWork from running twice.
    if (m_signalled) {
        if (!m_finishing)
            end();
    } else if (!m_finishing && !m_asking) {
        askWindows();
    }
    return true;
}

QCoro::Task<> ApplicationEnd::askWindows()
{
    m_asking = true;
    const bool agreed = co_await m_steps.windowsAgree();
    m_asking = false;
    if (!agreed) {
        qCInfo(lcShell, "a window kept the application from quitting");
        co_return;
    }
    // A signal that came while the windows were asked has begun the end already.
    if (!m_finishing)
        end();
}

QCoro::Task<> ApplicationEnd::end()
{
    m_finishing = true;
    co_await m_steps.finishWork();
    // Not inside the quit event that began the end, which may be this very call.
    QMetaObject::invokeMethod(this, &ApplicationEnd::leaveLoop, Qt::QueuedConnection);
}

void ApplicationEnd::leaveLoop()
{
    // Cleared first, so that if the loop survives the quit below, a later request starts afresh
    // instead of being swallowed.
    m_finishing = false;
    if (m_signalled) {
        QCoreApplication::exit(0);
        return;
    }
    // The flag covers this call alone; a quit event delivered after it returns is filtered again.
    m_passing = true;
    QCoreApplication::quit();
    m_passing = false;
}

} // namespace pelmot
