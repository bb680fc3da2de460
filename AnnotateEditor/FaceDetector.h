#pragma once

#include "CaptureKit/CaptureError.h"
#include "Platform/Geometry.h"

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <vector>

namespace pelmot {

// Finds faces in an image and returns boxes generous enough to hide the whole head: in image
// pixels (origin top-left, y down), clipped to the image and rounded outwards to whole pixels, in
// the order found.
namespace FaceDetector {

// The installed model of upright faces seen from the front.
QString defaultModelFile();

// Detects off the calling thread. A missing model or a failing detector is a failure, never an
// image without faces.
QCoro::Task<std::expected<std::vector<Rect>, CaptureError>> faces(QImage image);
// The same on the calling thread, with the model of `modelFile`.
std::expected<std::vector<Rect>, CaptureError> detect(const QImage& image,
                                                      const QString& modelFile = defaultModelFile());

} // namespace FaceDetector

} // namespace pelmot
