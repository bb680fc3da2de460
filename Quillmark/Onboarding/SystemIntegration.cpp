#include "Quillmark/Onboarding/SystemIntegration.h"

#include "Platform/Logging.h"

namespace pelmot::Onboarding {

void show(ShortcutStore&) { qCInfo(lcShell) << "the first-run guide is not available yet"; }

} // namespace pelmot::Onboarding
