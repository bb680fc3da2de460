#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace pelmot {

namespace platform {
class TerminationSignals;
}

// Brings every request to end the application to the one way Quit ends it: a Quit command, the
// session manager's end of the session (which Qt delivers as the same quit event) and a
// termination signal. A request runs `finishWork` (a recording still being made is finished and
// kept) before the event loop ends, so the delegate's termination runs after it; requests that
// come meanwhile wait for the same end. A signal ends the loop even where a window would refuse
// to close (an editor asking about unsaved changes), since the process is going whatever it
// answers; a refused Quit leaves the application running, as it always did.
class ApplicationEnd : public QObject {
    Q_OBJECT
public:
    ApplicationEnd(platform::TerminationSignals& terminationSignals, std::function<QCoro::Task<>()> finishWork,
                   QObject* parent = nullptr);
    ~ApplicationEnd() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> end();
    // Ends the event loop as the request asked, letting its quit event through.
    void leaveLoop();

    std::function<QCoro::Task<>()> m_finishWork;
    bool m_finishing = false;
    bool m_passing = false;
    bool m_signalled = false;
};

} // namespace pelmot
