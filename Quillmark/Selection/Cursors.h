#pragma once

#include <QCursor>

namespace pelmot::Cursors {

// A white camera with a one-point black outline, shown while the user picks a window. Made on
// first use and kept.
const QCursor& camera();

} // namespace pelmot::Cursors
