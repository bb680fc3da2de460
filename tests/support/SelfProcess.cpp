/*
 * Holds both ends of a small protocol between this program and a second copy of itself, spoken
 * over two pipes. start() launches the copy and collects the line that serveShownWindow() prints
 * there once its window is exposed. Later the destructor closes the pipe to the child's input,
 * which the child takes as its order to exit.
 */
#include "support/SelfProcess.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

extern char** environ;

namespace pelmot::test {

void serveShownWindow(QWindow& window)
{
    QSocketNotifier closed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, [] {
        char byte;
        // Zero means that the write end is closed; bytes that do arrive are read and ignored.
        // _exit skips exit handlers and static destructors.
        if (read(STDIN_FILENO, &byte, 1) <= 0)
            _exit(0);
    });
    QTimer announcer;
    QObject::connect(&announcer, &QTimer::timeout, [&] {
        if (!window.isExposed())
            return;
        announcer.stop();
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        std::printf("%d %d %d %d\n", origin.x(), origin.y(), window.width(), window.height());
        // Standard output is a pipe here and therefore buffered; without the flush the parent
        // would not see the line.
        std::fflush(stdout);
    });
    announcer.start(100);
    QGuiApplication::exec();
    _exit(0);
}

std::optional<SelfProcess> SelfProcess::start(const std::string& variable, const std::string& value,
                                              std::chrono::milliseconds timeout)
{
    // Kept from every later child too, so that closing one child's input ends it, whatever was
    // started after it.
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return std::nullopt;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return std::nullopt;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment.push_back(variable + "=" + value);
    // These pointers lead into the strings of `environment`, so they are taken only once that
    // vector is complete, and it must stay unchanged until the spawn.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    // The parent's copies of the child's ends are closed next. If it kept fromChild[1], the read
    // below would never report end of file when the child dies early.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return std::nullopt;
    }

    SelfProcess child;
    child.m_pid = pid;
    child.m_stdin = toChild[1];
    pollfd fd{fromChild[0], POLLIN, 0};
    // Ends at a newline, a timeout, end of file or an error. The text is kept as it came,
    // including the newline and anything read along with it.
    while (child.m_firstLine.find('\n') == std::string::npos && poll(&fd, 1, int(timeout.count())) > 0) {
        char buffer[64];
        const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        child.m_firstLine.append(buffer, std::size_t(n));
    }
    ::close(fromChild[0]);
    return child;
}

// Leaves 0 and -1 behind so that the source's destructor does nothing. Otherwise returning the
// child from start() would end it.
SelfProcess::SelfProcess(SelfProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0))
    , m_stdin(std::exchange(other.m_stdin, -1))
    , m_firstLine(std::move(other.m_firstLine))
{
}

SelfProcess::~SelfProcess()
{
    if (m_pid == 0)
        return;
    ::close(m_stdin);
    int status = 0;
    // Blocks until the child has exited, so the pipe has to be closed first; it also reaps the
    // process.
    waitpid(pid_t(m_pid), &status, 0);
}

} // namespace pelmot::test
