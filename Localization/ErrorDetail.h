#pragma once

#include <QString>

namespace pelmot {

// A sentence of ours with what the system or a library said as its detail: "<sentence>: <detail>.",
// the full stop added whatever the detail ends with, "unknown error" standing in for none. The
// system speaks the language of its own locale, not always the interface's, so its words are never
// a message on their own. `sentence` is already looked up.
QString withDetail(const QString& sentence, const QString& detail);

} // namespace pelmot
