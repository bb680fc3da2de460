#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace pelmot::test {

// The bytes of a whole picture of one colour in `format` ("PNG", "JPEG"…), as a file or another
// program would hold it.
QByteArray encodedPicture(QSize size, QColor colour, const char* format = "PNG");

// `jpeg` with an Exif block that says how its stored pixels are to be turned (6: a quarter turn
// clockwise).
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation);

} // namespace pelmot::test
