#pragma once

#include <QObject>

#include <memory>

namespace pelmot::platform {

// The signals by which the desktop, a terminal or a service manager ask the process to end
// (SIGTERM, SIGHUP, SIGINT), delivered as `received` on the event loop of the thread that made
// this. In signal context nothing runs but a write of the signal's number to a pipe that this
// object reads, which is all that may safely run there. One instance at a time; the signals'
// former handling comes back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    struct Private;
    void readPending();

    std::unique_ptr<Private> d;
};

} // namespace pelmot::platform
