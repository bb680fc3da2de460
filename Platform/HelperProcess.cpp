/*
 * Starts a second copy of the running executable and exchanges length-prefixed messages with it
 * over a socket pair. `start` creates the pair, keeps one end and puts the other at descriptor 3
 * of the child, which turns it back into a `MessageSocket` through `socketFromArguments`. Sending
 * and receiving both loop over partial transfers, so a call returns after the whole message or a
 * failure. The parent's object owns the child and its own end of the socket; destroying it kills
 * and reaps the child first, then closes the socket.
 */
#include "Platform/HelperProcess.h"

#include "Platform/ProgramMode.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelmot::platform {

namespace {
// Where the helper finds its end of the connection; the descriptors below are the standard three.
constexpr int helperDescriptor = 3;

bool writeAll(int descriptor, const char* data, std::size_t length)
{
    while (length > 0) {
        // A helper that has died must fail the write, not raise SIGPIPE in the caller.
        const ssize_t written = ::send(descriptor, data, length, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= std::size_t(written);
    }
    return true;
}

bool readAll(int descriptor, char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t got = ::recv(descriptor, data, length, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the other end has closed. Bytes already read are then given up, so a message
        // cut off halfway counts as none.
        if (got <= 0)
            return false;
        data += got;
        length -= std::size_t(got);
    }
    return true;
}
} // namespace

MessageSocket::MessageSocket(int descriptor) : m_descriptor(descriptor) {}

MessageSocket::~MessageSocket()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
MessageSocket::MessageSocket(MessageSocket&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

bool MessageSocket::send(const QByteArray& message)
{
    const auto length = std::uint32_t(message.size());
    // A size beyond 32 bits would wrap in the cast: 4294967301 bytes would announce a length of 5.
    // Comparing the two refuses it before anything is written.
    if (m_descriptor < 0 || qint64(length) != message.size())
        return false;
    // The length travels in the machine's own byte order, as both ends run on the same one. An
    // empty message is four zero bytes and no body.
    return writeAll(m_descriptor, reinterpret_cast<const char*>(&length), sizeof length)
        && writeAll(m_descriptor, message.constData(), length);
}

std::optional<QByteArray> MessageSocket::receive(qint64 maxLength)
{
    std::uint32_t length = 0;
    if (m_descriptor < 0 || !readAll(m_descriptor, reinterpret_cast<char*>(&length), sizeof length))
        return std::nullopt;
    // Checked before the allocation, so the announced length cannot size a buffer beyond the
    // caller's limit. With -1 stored, later sends and receives fail at once.
    if (qint64(length) > maxLength) {
        ::close(std::exchange(m_descriptor, -1));
        return std::nullopt;
    }
    QByteArray message(qsizetype(length), Qt::Uninitialized);
    if (!readAll(m_descriptor, message.data(), length))
        return std::nullopt;
    return message;
}

HelperProcess::HelperProcess(pid_t processId, MessageSocket socket)
    : m_processId(processId), m_socket(std::move(socket))
{
}

HelperProcess::~HelperProcess()
{
    ::kill(m_processId, SIGKILL);
    // Reaping leaves no zombie behind; a signal that interrupts the wait only repeats it.
    while (::waitpid(m_processId, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::expected<std::unique_ptr<HelperProcess>, QString> HelperProcess::start(const char* mode)
{
    if (!ProgramMode::isServed())
        return std::unexpected(QStringLiteral("this program cannot be started as a helper"));
    int ends[2];
    // Close-on-exec keeps both ends out of other programs this process starts. The copy that dup2
    // makes in the child does not carry the flag, so that one survives the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    // Owned from here on, so each early return below closes this end.
    MessageSocket ours(ends[0]);
    int theirs = ends[1];
    // Moving an end onto its own number would keep it closed at the start of the helper.
    if (theirs == helperDescriptor) {
        // Takes the lowest free number from 4 up, so the copy cannot land on 3 again.
        theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, helperDescriptor + 1);
        ::close(ends[1]);
        if (theirs < 0)
            return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, helperDescriptor);
    std::string descriptorArgument = std::to_string(helperDescriptor);
    char* arguments[] = {program_invocation_name, const_cast<char*>(mode), descriptorArgument.data(), nullptr};
    pid_t processId = 0;
    // This program's own file, even when an update has replaced the one at its path since it started.
    const int error = ::posix_spawn(&processId, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(error)));
    return std::unique_ptr<HelperProcess>(new HelperProcess(processId, std::move(ours)));
}

std::optional<MessageSocket> HelperProcess::socketFromArguments(int argc, char** argv)
{
    // F_GETFD fails on a descriptor that is not open, so the right arguments without an inherited
    // socket give nothing.
    if (argc < 3 || argv[2] != std::to_string(helperDescriptor) || ::fcntl(helperDescriptor, F_GETFD) < 0)
        return std::nullopt;
    ::fcntl(helperDescriptor, F_SETFD, FD_CLOEXEC);
    return MessageSocket(helperDescriptor);
}

} // namespace pelmot::platform
