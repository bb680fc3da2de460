#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

// Colours as the settings store them (#RRGGBB) and recoloured symbol pictures.
namespace pelmot::ColorHelpers {

// "#FF8000", "ff8000" or " #ff8000 " (spaces and tabs trimmed); nothing for any other form.
std::optional<QColor> colorFromHex(const QString& text);
// "#RRGGBB" in upper case, each channel cut (not rounded) to 0–255; alpha is ignored.
QString hexString(const QColor& color);
// `picture` painted in `color` wherever it is opaque, its alpha kept.
QPixmap tinted(const QPixmap& picture, const QColor& color);

} // namespace pelmot::ColorHelpers
