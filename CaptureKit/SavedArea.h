#pragma once

#include "Platform/Geometry.h"

#include <QString>
#include <QUuid>

namespace pelmot {

// A selection rectangle the user named to capture again later.
struct SavedArea {
    QUuid id;
    QString name;
    Rect rect;

    // "1280 × 720": the sides rounded to whole points.
    QString sizeText() const;

    // Rectangles compare in their standardized form.
    bool operator==(const SavedArea& other) const
    {
        return id == other.id && name == other.name && rect.standardized() == other.rect.standardized();
    }
};

} // namespace pelmot
