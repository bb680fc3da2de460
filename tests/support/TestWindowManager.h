#pragma once

#include <QProcess>
#include <QStringList>

namespace pelmot::test {

// A window manager on the test display for as long as the object lives, or until stopped.
class TestWindowManager {
public:
    TestWindowManager() = default;
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;
    ~TestWindowManager() { stop(); }

    // Starts `program` with `arguments`; true once it has taken the screen's manager selection
    // over from any manager before it and takes in the windows mapped from then on.
    [[nodiscard]] bool start(const QString& program, const QStringList& arguments);
    void stop();

private:
    QProcess m_process;
};

} // namespace pelmot::test
