#pragma once

#include <QProcess>

namespace pelmot::test {

// A compositing manager on the test display for as long as the object lives, or until stopped.
class TestCompositor {
public:
    TestCompositor() = default;
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;
    ~TestCompositor() { (void)stop(); }

    // Starts xcompmgr, casting shadows when `shadows`; true once our windows see it at work.
    [[nodiscard]] bool start(bool shadows);
    // Ends it; true once our windows see no compositing manager any more.
    [[nodiscard]] bool stop();

private:
    QProcess m_process;
};

} // namespace pelmot::test
