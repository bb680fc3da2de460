#pragma once

#include <QRectF>

class QPainter;

namespace pelmot::test {

// A face drawn for face detection: dark hair, a shaded skin oval, brows, eye sockets with white
// eyes and dark irises, shadows beside the nose, nostrils and a mouth. The front-face model keys
// on the dark band of brows and eyes over lighter cheeks and on the bright nose bridge between
// shadows, which these shapes give. `oval` is the box of the skin oval; the hair reaches a fifth
// of its height above it.
void drawFace(QPainter& painter, const QRectF& oval);

} // namespace pelmot::test
