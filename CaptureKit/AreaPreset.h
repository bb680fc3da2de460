#pragma once

#include "Platform/Geometry.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>

namespace pelmot {

// A fixed selection size in points, or a width-to-height ratio.
struct AreaPreset {
    enum class Kind { size, aspect };

    Kind kind = Kind::size;
    std::int64_t width = 0;
    std::int64_t height = 0;

    static constexpr AreaPreset size(std::int64_t width, std::int64_t height) { return {Kind::size, width, height}; }
    static constexpr AreaPreset aspect(std::int64_t width, std::int64_t height) { return {Kind::aspect, width, height}; }

    // The menus' lists, in the order they show them.
    static const std::array<AreaPreset, 4> sizes;
    static const std::array<AreaPreset, 3> aspects;

    // "1920 × 1080" or "16:9"; the same in every language.
    QString title() const;

    // `rect` resized to the preset around its centre, whole points, at least 1 × 1, kept inside
    // `bounds`. A size larger than the bounds is cut on each side separately.
    Rect apply(const Rect& rect, const Rect& bounds) const;

    // Whether `rect` already has the preset's size (to the nearest point) or ratio (within 0.01).
    bool matches(const Rect& rect) const;

    bool operator==(const AreaPreset&) const = default;
};

inline constexpr std::array<AreaPreset, 4> AreaPreset::sizes{size(640, 480), size(800, 600), size(1280, 720),
                                                             size(1920, 1080)};
inline constexpr std::array<AreaPreset, 3> AreaPreset::aspects{aspect(16, 9), aspect(4, 3), aspect(1, 1)};

inline size_t qHash(const AreaPreset& preset, size_t seed = 0)
{
    return qHashMulti(seed, int(preset.kind), preset.width, preset.height);
}

} // namespace pelmot
