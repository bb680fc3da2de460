#pragma once

#include <QFont>

namespace pelmot::TabularDigits {

// Whether every digit of `font` takes the same width.
bool hasTabularDigits(const QFont& font);
// `base` where its digits already take one width; else the same size and weight in the first
// installed family whose digits do, so that numbers changing in place keep their width. Main thread.
QFont font(const QFont& base);

} // namespace pelmot::TabularDigits
