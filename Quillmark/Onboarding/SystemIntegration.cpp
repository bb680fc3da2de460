/*
 * Creates the guide window when there is none and otherwise brings the existing one forward. The
 * window holds a reference to the static shortcuts backend, so the backend is replaced only when
 * no window is left to use it.
 */
#include "Quillmark/Onboarding/SystemIntegration.h"

#include "Platform/Defaults.h"
#include "Platform/ScreenFit.h"
#include "Quillmark/Onboarding/OnboardingWindow.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Shared/ShortcutStore.h"

#include <QPointer>

namespace pelmot::Onboarding {

void show(ShortcutStore& shortcuts)
{
    static QPointer<OnboardingWindow> window;
    static std::unique_ptr<SystemScreenshotShortcuts> system;
    if (!window) {
        system = SystemScreenshotShortcuts::forDesktop(shortcuts.defaults());
        auto finish = [&defaults = shortcuts.defaults()] {
            defaults.set(QString::fromLatin1(doneKey), true);
            // The pointer is static and needs no capture; it becomes null once the window is
            // deleted.
            if (window)
                window->close();
        };
        window = new OnboardingWindow(shortcuts, *system, PermissionProbes::system(), finish);
        window->setWindowTitle(QStringLiteral("Pelmot"));
        platform::ScreenFit::centre(*window);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace pelmot::Onboarding
