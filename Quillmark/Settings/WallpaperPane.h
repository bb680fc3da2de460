#pragma once

#include "Quillmark/Settings/PrefLayout.h"

#include <QColor>
#include <QUrl>

#include <functional>
#include <optional>

namespace pelmot {

class SettingsStore;

// What covers the desktop while its icons are hidden, and how window screenshots are framed.
class WallpaperPane : public Pane {
public:
    struct Choosers {
        // A picture file; nothing when the user cancelled. A file dialog when empty.
        std::function<std::optional<QUrl>()> image;
        // A colour starting from the shown one; nothing when cancelled. A colour dialog when empty.
        std::function<std::optional<QColor>(const QColor&)> colour;
    };

    explicit WallpaperPane(SettingsStore& store, Choosers choosers = {}, QWidget* parent = nullptr);

    // "#3A3F47" and the like: six hexadecimal digits after an optional "#"; nothing otherwise.
    static std::optional<QColor> colour(const QString& hex);
};

} // namespace pelmot
