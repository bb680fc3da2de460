#include "Quillmark/Capture/ErrorAlert.h"

#include "Localization/L10n.h"
#include "Platform/Logging.h"

#include <QMessageBox>
#include <QPushButton>

namespace pelmot::ErrorAlert {

bool offersPrivacySettings(const CaptureError& error)
{
    return error.kind == CaptureError::Kind::screenCaptureNotPermitted;
}

void present(const CaptureError& error)
{
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("CaptureFailedAlert"));
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(L("Capture failed"));
    alert.setText(L("Capture failed"));
    alert.setInformativeText(error.message);
    alert.addButton(L("OK"), QMessageBox::AcceptRole);
    QPushButton* privacy = nullptr;
    if (offersPrivacySettings(error))
        privacy = alert.addButton(L("Open Privacy Settings"), QMessageBox::ActionRole);
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
    // An X11 desktop has no settings page that grants screen capture, so there is no link to
    // open; the button stays so that the alert reads the same wherever the kind arises.
    if (privacy && alert.clickedButton() == privacy)
        qCInfo(lcCapture) << "no privacy settings page to open on this desktop";
}

} // namespace pelmot::ErrorAlert
