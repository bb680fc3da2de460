#include "Quillmark/Onboarding/SystemIntegration.h"

#include "Platform/Logging.h"

namespace pelmot::Onboarding {

namespace {
int shown = 0;
}

void show(ShortcutStore&)
{
    ++shown;
    qCInfo(lcShell) << "the first-run guide is not available yet";
}

int timesShown() { return shown; }

} // namespace pelmot::Onboarding
