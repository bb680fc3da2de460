#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace pelmot::platform {

// Whole messages over one end of a connected local stream socket, each sent as its length and its
// bytes. Blocking; one thread at a time.
class MessageSocket {
public:
    // Takes `descriptor` over.
    explicit MessageSocket(int descriptor);
    ~MessageSocket();
    MessageSocket(MessageSocket&& other) noexcept;
    MessageSocket& operator=(MessageSocket&&) = delete;
    MessageSocket(const MessageSocket&) = delete;

    // False once the other end is gone.
    bool send(const QByteArray& message);
    // The next message; nothing at the end of the connection, on a failure, or for a message
    // longer than `maxLength`, after which the socket is no longer in step and is closed.
    std::optional<QByteArray> receive(qint64 maxLength);

private:
    int m_descriptor = -1;
};

// A copy of this program started in a helper mode (see ProgramMode), joined to this process by a
// socket that only the two of them hold. The helper finds its end with `socketFromArguments` and
// should end when the connection does. A program that does not look for its modes at its start
// cannot start one. Blocking, for one thread at a time, but any thread.
class HelperProcess {
public:
    static std::expected<std::unique_ptr<HelperProcess>, QString> start(const char* mode);
    // Ends the helper at once, whatever it is doing, and waits for it to be gone.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    MessageSocket& socket() { return m_socket; }
    pid_t processId() const { return m_processId; }

    // In the helper: its end of the connection, from the arguments `start` gave it.
    static std::optional<MessageSocket> socketFromArguments(int argc, char** argv);

private:
    HelperProcess(pid_t processId, MessageSocket socket);

    pid_t m_processId;
    MessageSocket m_socket;
};

} // namespace pelmot::platform
