#pragma once

#include <QString>

namespace pelmot {

// Why a file could not be written into `folder`, or `source` moved or copied there, in the
// interface language: what the system says comes in the language of its own locale, and mostly in
// English, so it is the answer (`systemSays`) only where nothing seen from here explains it.
QString fileFailureReason(const QString& systemSays, const QString& folder, const QString& source = {});

} // namespace pelmot
