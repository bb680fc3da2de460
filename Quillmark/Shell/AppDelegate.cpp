#include "Quillmark/Shell/AppDelegate.h"

#include "Localization/L10n.h"
#include "Platform/Logging.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace pelmot {

AppDelegate::AppDelegate(LaunchOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->addAction(L("Quit Pelmot"), qApp, &QApplication::quit);
    m_statusItem = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    m_statusItem->setToolTip(QStringLiteral("Pelmot"));
    m_statusItem->setContextMenu(m_statusMenu.get());
    m_statusItem->show();
    for (const QString& url : m_options.urls)
        openURL(url);
}

void AppDelegate::handleForwardedArguments(const QStringList& arguments)
{
    for (const QString& url : LaunchOptions::parse(arguments).urls)
        openURL(url);
}

void AppDelegate::openURL(const QString& url)
{
    qCInfo(lcShell) << "URL request received:" << url;
}

} // namespace pelmot
