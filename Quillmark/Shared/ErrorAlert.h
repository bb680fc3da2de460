#pragma once

#include "CaptureKit/CaptureError.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace pelmot {

// The one modal error alert of the capture and recording workflows.
namespace ErrorAlert {

// Decided on the shown text: "permission" in any capitalisation or, failing that, the Ukrainian
// stem "дозв", so that a Ukrainian message offers the same way out as its English one.
bool offersPrivacySettings(const CaptureError& error);

// The program and arguments that open this desktop's privacy or settings panel: GNOME Settings on
// its privacy page, else KDE System Settings; empty when neither is installed. `findExecutable`
// looks a program up on the PATH.
QStringList privacySettingsCommand(const std::function<QString(const QString&)>& findExecutable);

// The error's title ("Capture failed" when it has none) with its message, above `owner` when it
// comes from one of our windows; returns when the user has answered.
void present(const CaptureError& error, QWidget* owner = nullptr);

} // namespace ErrorAlert

} // namespace pelmot
