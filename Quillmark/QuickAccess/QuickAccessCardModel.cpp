/*
 * Stores a card's state, emitting changed() after a setter has stored a different value. The
 * constructor starts the first preview load, whose coroutine delivers through setThumbnail.
 * Setting new media does not load its preview; reloadThumbnail has to be called afterwards for
 * that.
 */
#include "Quillmark/QuickAccess/QuickAccessCardModel.h"

#include "Quillmark/Shared/Thumbnails.h"

#include <QPointer>

namespace pelmot {

namespace {
// Images compare by their pixels in Qt; two loads of one file count as the same preview.
bool same(const std::optional<QImage>& a, const std::optional<QImage>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->cacheKey() == b->cacheKey();
}
} // namespace

QuickAccessCardModel::QuickAccessCardModel(CaptureMedia media, bool saved)
    : m_media(std::move(media))
    , m_saved(saved)
{
    reloadThumbnail();
}

template <typename T>
void QuickAccessCardModel::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

void QuickAccessCardModel::setMedia(const CaptureMedia& media) { assign(m_media, media); }
void QuickAccessCardModel::setSaved(bool saved) { assign(m_saved, saved); }
void QuickAccessCardModel::setCanUpload(bool canUpload) { assign(m_canUpload, canUpload); }
void QuickAccessCardModel::setUploadProgress(std::optional<double> progress) { assign(m_uploadProgress, progress); }
void QuickAccessCardModel::setUploaded(bool uploaded) { assign(m_uploaded, uploaded); }
void QuickAccessCardModel::setConfirmation(std::optional<Confirmation> confirmation)
{
    assign(m_confirmation, confirmation);
}

void QuickAccessCardModel::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    emit changed();
    // Runs after changed(), so directly connected slots have already seen the new hover state.
    hoverChanged(hovering);
}

void QuickAccessCardModel::setThumbnail(std::optional<QImage> thumbnail)
{
    if (same(m_thumbnail, thumbnail))
        return;
    m_thumbnail = std::move(thumbnail);
    emit changed();
}

void QuickAccessCardModel::reloadThumbnail()
{
    // If load 1 ends after load 2 has started, its generation 1 no longer equals the counter's 2
    // and its picture is dropped.
    const quint64 generation = ++m_thumbnailGeneration;
    // The lambda captures nothing: its closure is gone once this statement ends, while parameters
    // live on in the suspended coroutine's frame.
    [](QPointer<QuickAccessCardModel> self, QUrl url, quint64 generation) -> QCoro::Task<> {
        auto loading = Thumbnails::image(url, thumbnailSize);
        std::optional<QImage> image = co_await loading;
        if (self && self->m_thumbnailGeneration == generation)
            self->setThumbnail(std::move(image));
    }(QPointer<QuickAccessCardModel>(this), m_media.url, generation);
}

} // namespace pelmot
