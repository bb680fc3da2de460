#pragma once

#include "Platform/Geometry.h"

#include <QImage>
#include <QObject>

#include <optional>

namespace pelmot {

// Screenshots pinned on screen as floating windows.
//
// Stand-in until pinned windows are built: it records each pin request and shows nothing.
class PinController : public QObject {
    Q_OBJECT
public:
    struct PinRequest {
        QImage image;
        bool roundedCorners = true;
        bool shadow = true;
        bool border = false;
        std::optional<Point> near;
    };

    explicit PinController(QObject* parent = nullptr);

    void pin(const QImage& image, bool roundedCorners, bool shadow, bool border, std::optional<Point> near = std::nullopt);
    const QList<PinRequest>& requests() const { return m_requests; }

signals:
    void pinned();

private:
    QList<PinRequest> m_requests;
};

} // namespace pelmot
