/*
 * Runs a second copy of the test program as a drop target and reads back what it received. The
 * parent passes the geometry and a report path through an environment variable. In the child, a
 * static initialiser finds that variable and shows the window instead of letting main run. Results
 * return by two ways: the window's area on the process's first output line, the dropped URLs in
 * the report file.
 */
#include "support/DropTargetApp.h"

#include "support/TestEnvironment.h"

#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QSaveFile>
#include <QUuid>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pelmot::test {

namespace {

constexpr const char* dropModeVariable = "PELMOT_TEST_DROP_TARGET";

class DropWindow final : public QRasterWindow {
public:
    explicit DropWindow(QString report) : m_report(std::move(report)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(40, 160, 90));
    }
    bool event(QEvent* event) override
    {
        // Drag enter and move events both derive from QDropEvent, so one cast serves them. Drags
        // without URLs are handled here too, but their action is not accepted.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QByteArray lines;
            for (const QUrl& url : drop->mimeData()->urls())
                lines += url.toString().toUtf8() + '\n';
            // QSaveFile replaces the report when it commits, so a reader polling meanwhile sees
            // the previous drop or the whole new one, never half a list.
            QSaveFile file(m_report);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(lines);
                file.commit();
            }
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QRasterWindow::event(event);
        }
    }

private:
    QString m_report;
};

// The body of the second process: "x y width height report-path".
[[noreturn]] void runDropTarget(const char* description)
{
    // Has the kernel kill this process when its parent dies, so a crashed test leaves no window
    // behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int x = 0, y = 0, width = 0, height = 0, consumed = 0;
    // %n stores how many characters were read and is not counted in the result, hence 4. The blank
    // before it skips the separator: for "10 20 300 200 /tmp/d" consumed is 14, where the path
    // starts, and the path may itself contain spaces.
    if (std::sscanf(description, "%d %d %d %d %n", &x, &y, &width, &height, &consumed) < 4)
        _exit(2);
    int argc = 1;
    char name[] = "drop-target";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    DropWindow window(QString::fromLocal8Bit(description + consumed));
    window.setFlag(Qt::FramelessWindowHint);
    window.setTitle(QStringLiteral("Pelmot drop target"));
    window.setGeometry(x, y, width, height);
    window.show();
    serveShownWindow(window);
}

// Runs before main: in the drop target's process, main never starts.
const bool dropTargetChecked = [] {
    // Without the variable, as in an ordinary test run, this does nothing and main follows.
    if (const char* description = std::getenv(dropModeVariable))
        runDropTarget(description);
    return true;
}();

} // namespace

DropTargetApp::DropTargetApp(SelfProcess process, QString report)
    : m_process(std::move(process))
    , m_report(std::move(report))
{
}

std::unique_ptr<DropTargetApp> DropTargetApp::open(const QRect& geometry)
{
    (void)dropTargetChecked;
    // A fresh name for each target keeps one target's drops out of another's report.
    const QString report = isolatedPath(QStringLiteral("dropped-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    const std::string description = std::to_string(geometry.x()) + " " + std::to_string(geometry.y()) + " "
        + std::to_string(geometry.width()) + " " + std::to_string(geometry.height()) + " " + report.toStdString();
    auto process = SelfProcess::start(dropModeVariable, description, std::chrono::seconds(30));
    if (!process)
        return nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    // The area is taken from what the child reports, not from the geometry asked for, since a
    // window manager may place the window elsewhere.
    if (std::sscanf(process->firstLine().c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4)
        return nullptr;
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<DropTargetApp> app(new DropTargetApp(std::move(*process), report));
    app->m_area = QRect(x, y, width, height);
    return app;
}

// A report that cannot be opened, as before the first drop, reads as empty text.
QString DropTargetApp::dropped() const
{
    QFile file(m_report);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace pelmot::test
