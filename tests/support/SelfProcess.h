#pragma once

#include <chrono>
#include <optional>
#include <string>

class QWindow;

namespace pelmot::test {

// In the child: shows nothing itself, but runs the event loop for the shown `window`, prints its
// frame ("x y width height") as the ready line once it is on screen, and ends the process when
// the parent closes standard input.
[[noreturn]] void serveShownWindow(QWindow& window);

// This test program started again in another mode, chosen by one more environment variable that
// a static initializer of the program reads before main. The child is ended by closing its
// standard input; the first line it prints says it is ready.
class SelfProcess {
public:
    // Nothing when the program could not be started. Waits up to `timeout` for the first line,
    // which is empty when none came.
    static std::optional<SelfProcess> start(const std::string& variable, const std::string& value,
                                            std::chrono::milliseconds timeout);

    SelfProcess(SelfProcess&& other) noexcept;
    SelfProcess& operator=(SelfProcess&&) = delete;
    // Ends the child and waits for it.
    ~SelfProcess();

    long pid() const { return m_pid; }
    const std::string& firstLine() const { return m_firstLine; }

private:
    SelfProcess() = default;
    long m_pid = 0;
    int m_stdin = -1;
    std::string m_firstLine;
};

} // namespace pelmot::test
