#pragma once

#include "Quillmark/Shell/LaunchOptions.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;
class QMenu;

namespace pelmot {

// Owns the application's long-lived parts and runs the launch sequence.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(LaunchOptions options, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // A request handed over by a second `pelmot` process: its whole command line.
    void handleForwardedArguments(const QStringList& arguments);
    void openURL(const QString& url);

private:
    LaunchOptions m_options;
    std::unique_ptr<QMenu> m_statusMenu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
};

} // namespace pelmot
