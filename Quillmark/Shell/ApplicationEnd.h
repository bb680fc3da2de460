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
// termination signal. A Quit first asks the windows (an editor asks about unsaved changes); only
// once every one agrees does the end begin, and a Quit they refuse leaves everything as it was.
// The end runs `finishWork` (a recording still being made is finished and kept) before the event
// loop ends, so the delegate's termination runs after it; requests that come meanwhile wait for
// the same end. A signal asks nobody, since nobody may be there to answer: its end begins at once,
// a question still open included, and ends the loop whatever the windows would say.
class ApplicationEnd : public QObject {
    Q_OBJECT
public:
    struct Steps {
        // True once every window agrees to the end; false when the user kept one open.
        std::function<QCoro::Task<bool>()> windowsAgree;
        std::function<QCoro::Task<>()> finishWork;
    };

    ApplicationEnd(platform::TerminationSignals& terminationSignals, Steps steps, QObject* parent = nullptr);
    ~ApplicationEnd() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> askWindows();
    QCoro::Task<> end();
    // Ends the event loop as the request asked, letting its quit event through.
    void leaveLoop();

    Steps m_steps;
    bool m_asking = false;
    bool m_finishing = false;
    bool m_passing = false;
    bool m_signalled = false;
};

} // namespace pelmot
