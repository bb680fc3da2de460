/*
 * Keeps the capture's state for its views: each setter compares, stores, then signals, so a slot
 * reading the model back sees the new value and a repeated write stays silent.
 */
#include "Quillmark/Selection/ScrollingModel.h"

namespace pelmot {

namespace {
bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides agree on holding an image by now, so an empty first one means two empty ones.
    return !a || a->cacheKey() == b->cacheKey();
}
} // namespace

ScrollingModel::ScrollingModel(QObject* parent)
    : QObject(parent)
{
}

void ScrollingModel::setAutoScrolling(std::optional<bool> autoScrolling)
{
    if (autoScrolling == m_autoScrolling)
        return;
    m_autoScrolling = autoScrolling;
    emit autoScrollingChanged();
}

void ScrollingModel::setPreview(std::optional<QImage> preview)
{
    if (sameImage(preview, m_preview))
        return;
    m_preview = std::move(preview);
    emit previewChanged();
}

void ScrollingModel::setWarning(std::optional<QString> warning)
{
    if (warning == m_warning)
        return;
    m_warning = std::move(warning);
    emit warningChanged();
}

} // namespace pelmot
