/*
 * Shows a capture error as a modal alert and, when its message speaks of permissions, offers a
 * button to the desktop's settings panel. The panel is looked up only after that button was
 * clicked, and a plain message takes its place when no panel can be started.
 */
#include "Quillmark/Shared/ErrorAlert.h"

#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/AlertLayout.h"
#include "Platform/Logging.h"
#include "Platform/OwnedDialogs.h"

#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace pelmot::ErrorAlert {

bool offersPrivacySettings(const CaptureError& error)
{
    const QLocale locale;
    // Case-folded in the user's locale, so a capital Ukrainian "Д" matches as well.
    const QString folded = locale.toLower(error.message);
    return folded.contains(QLatin1String("permission")) || folded.contains(QStringLiteral("дозв"));
}

// Tries the panels in order and stops at the first one found, so GNOME's wins where both desktops
// are installed. The first entry of the result is the path that `findExecutable` gave, the rest
// are arguments; a panel without a page yields the path alone.
QStringList privacySettingsCommand(const std::function<QString(const QString&)>& findExecutable)
{
    const struct {
        const char* program;
        const char* page;
    } panels[] = {{"gnome-control-center", "privacy"}, {"systemsettings", nullptr}, {"systemsettings5", nullptr}};
    for (const auto& panel : panels) {
        const QString path = findExecutable(QString::fromLatin1(panel.program));
        if (path.isEmpty())
            continue;
        QStringList command{path};
        if (panel.page)
            command << QString::fromLatin1(panel.page);
        return command;
    }
    return {};
}

namespace {
void openPrivacySettings(QWidget* parent)
{
    const QStringList command =
        privacySettingsCommand([](const QString& program) { return QStandardPaths::findExecutable(program); });
    // A panel that was found but fails to start ends in the same message as one that was not
    // found.
    if (!command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1)))
        return;
    qCInfo(lcCapture) << "no desktop settings panel could be opened";
    QMessageBox::information(parent, L("Open Privacy Settings"),
                             L("This desktop has no privacy settings to open. Check that you are in an X11 (Xorg) "
                               "session; for the camera, that your user is in the “video” group."));
}
} // namespace

void present(const CaptureError& error, QWidget* owner)
{
    QMessageBox alert;
    platform::OwnedDialogs::attach(alert, owner);
    alert.setObjectName(QStringLiteral("CaptureFailedAlert"));
    platform::AlertLayout::fit(alert);
    alert.setIcon(QMessageBox::Warning);
    // An error may bring its own title, as a capture kept in the history does.
    const QString title = error.title.isEmpty() ? L("Capture failed") : error.title;
    alert.setWindowTitle(title);
    alert.setText(title);
    alert.setInformativeText(error.message);
    LiteralText::showAsWritten(alert);
    alert.addButton(L("OK"), QMessageBox::AcceptRole);
    // Stays null when the button is not offered. The clicked button can be null as well, so the
    // test after the dialog checks this pointer first; otherwise two nulls would count as a click.
    QPushButton* privacy = nullptr;
    if (offersPrivacySettings(error))
        privacy = alert.addButton(L("Open Privacy Settings"), QMessageBox::ActionRole);
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
    if (privacy && alert.clickedButton() == privacy)
        openPrivacySettings(alert.parentWidget());
}

} // namespace pelmot::ErrorAlert
