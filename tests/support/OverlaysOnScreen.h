#pragma once

namespace pelmot::test {

// How many of the selection's overlay windows stand on the screen now; kept ones wait off it.
int overlaysOnScreen();

} // namespace pelmot::test
