#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace pelmot::test {

// The bytes of a whole picture of one colour in `format` ("PNG", "JPEG"…), as a file or another
// program would hold it.
QByteArray encodedPicture(QSize size, QColor colour, const char* format = "PNG");

} // namespace pelmot::test
