#pragma once

#include "CaptureKit/CaptureError.h"

#include <QString>

#include <expected>

namespace pelmot {

// Copies the file at `source` to `destination`, replacing what is there only once the copy is
// complete: a failed copy leaves the old destination as it was. Choosing the source itself as the
// destination changes nothing and succeeds.
std::expected<void, CaptureError> saveCopy(const QString& source, const QString& destination);

} // namespace pelmot
