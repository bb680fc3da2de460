/*
 * Forks a child that runs the work under ptrace, stops it at its system calls and counts the
 * renames it enters until the wanted one. The parent reaps the child on each path after the fork.
 */
#include "support/KilledAtRename.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

namespace pelmot::test {

namespace {

bool isRename(unsigned long long number)
{
#ifdef SYS_rename
    if (number == SYS_rename)
        return true;
#endif
    return number == SYS_renameat || number == SYS_renameat2;
}

// Lets the traced child run to its next system call's entry or exit; false once it has ended.
bool toNextStop(pid_t child, int& status)
{
    return ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) == 0 && ::waitpid(child, &status, 0) == child
        && WIFSTOPPED(status);
}

} // namespace

bool killedAtRename(const std::function<void()>& work, int nth)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        work();
        ::_exit(0);
    }
    int status = 0;
    // The child's own SIGSTOP is the first stop, which lets the parent set its options before the
    // work begins.
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return false;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    while (toNextStop(child, status)) {
        // PTRACE_O_TRACESYSGOOD adds 0x80 to the signal of a system call stop, which tells it from
        // a stop for a real signal.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            continue;
        __ptrace_syscall_info info {};
        // A call stops on entry and again on exit, so only entries count. With nth = 2 the first
        // rename lowers it to 1 and the second to 0.
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY
            && isRename(info.entry.nr) && --nth == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

} // namespace pelmot::test
