#pragma once

#include "AnnotateEditor/Annotation.h"
#include "AnnotateEditor/BackgroundSettings.h"
#include "Platform/Geometry.h"

#include <QHash>
#include <QImage>
#include <QUuid>

#include <optional>
#include <vector>

namespace pelmot {

// What the editor edits and the renderer draws: the captured image, its marks in drawing order,
// an optional crop and the background card. Geometry is in image pixels, origin top-left, y down.
// Kept in memory only; only flattened images leave the editor.
struct AnnotationDocument {
    // Never modified by edits. Two documents are equal only when they hold the very same image
    // (QImage's cache key, shared by copies), not merely equal pixels.
    QImage baseImage;
    // Image pixels per point; never below 0.1.
    double pointScale = 1;
    std::vector<Annotation> items;
    std::optional<Rect> cropRect;
    BackgroundSettings background;

    AnnotationDocument(QImage baseImage, double pointScale, std::vector<Annotation> items = {},
                       std::optional<Rect> cropRect = std::nullopt, BackgroundSettings background = {});

    bool operator==(const AnnotationDocument& other) const;

    Rect imageBounds() const;
    // The crop made standard and integral and clipped to the image; the whole image when there is
    // no crop or nothing of at least 1 × 1 pixel is left.
    Rect effectiveCrop() const;

    std::optional<std::size_t> index(const QUuid& id) const;
    // The first mark carrying the id, or null. Changing it through the pointer edits in place.
    Annotation* item(const QUuid& id);
    const Annotation* item(const QUuid& id) const;
    // Replaces the first mark with that id by `value` in place, or removes it for no value. An id
    // that no mark carries changes nothing: marks are added through the editor state.
    void setItem(const QUuid& id, std::optional<Annotation> value);
    std::optional<Annotation> remove(const QUuid& id);

    // Every counter's number: each continues from the one before it unless it carries its own
    // value, which restarts the run. An explicit value is kept as it is, even below 1.
    QHash<QUuid, long long> counterNumbers() const;
    std::optional<long long> counterNumber(const QUuid& id) const;
    std::optional<QString> counterLabel(const QUuid& id) const;
    long long nextCounterNumber() const;

    // The topmost mark under the point; spotlights, highlighters and obscured regions only where
    // no other mark is hit, since they tend to cover the marks the user means to grab.
    std::optional<QUuid> hitTest(Point point) const;
};

} // namespace pelmot
