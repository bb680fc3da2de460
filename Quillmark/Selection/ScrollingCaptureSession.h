#pragma once

#include "Platform/Geometry.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

#include <optional>

namespace pelmot {

// A scrolling capture of one area: captures and stitches while the page scrolls.
//
// Stand-in until scrolling capture is built: it shows nothing and ends as if the user cancelled.
class ScrollingCaptureSession : public QObject {
    Q_OBJECT
public:
    explicit ScrollingCaptureSession(Rect area, QObject* parent = nullptr);

    Rect area() const { return m_area; }
    // The stitched image, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QImage>> run();

private:
    Rect m_area;
};

} // namespace pelmot
