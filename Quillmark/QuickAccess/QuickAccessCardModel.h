#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Shared/Thumbnails.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

class QMenu;

namespace pelmot {

// One quick-access card's state, read by its view. Every setter notifies only a real change.
class QuickAccessCardModel : public QObject {
    Q_OBJECT
public:
    enum class Action { copy, save, close, pin, annotate, upload, open, dragEnded };
    // What a finished upload is confirmed with: the link is named only when it was copied.
    enum class Confirmation { uploaded, linkCopied };

    static constexpr QSizeF thumbnailSize = Thumbnails::largestSize;

    QuickAccessCardModel(CaptureMedia media, bool saved);

    const CaptureMedia& media() const { return m_media; }
    bool saved() const { return m_saved; }
    bool hovering() const { return m_hovering; }
    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    bool canUpload() const { return m_canUpload; }
    std::optional<double> uploadProgress() const { return m_uploadProgress; }
    bool uploaded() const { return m_uploaded; }
    const std::optional<Confirmation>& confirmation() const { return m_confirmation; }

    void setMedia(const CaptureMedia& media);
    void setSaved(bool saved);
    // Reports a real change to `hoverChanged` after storing it.
    void setHovering(bool hovering);
    void setThumbnail(std::optional<QImage> thumbnail);
    void setCanUpload(bool canUpload);
    void setUploadProgress(std::optional<double> progress);
    void setUploaded(bool uploaded);
    void setConfirmation(std::optional<Confirmation> confirmation);

    // Loads the preview of the current media. Loads may overlap; only the latest one started may
    // set the preview, so a slow load of a replaced file never covers the newer picture.
    void reloadThumbnail();

    std::function<void(Action)> perform = [](Action) {};
    std::function<void(bool)> hoverChanged = [](bool) {};
    std::function<QMenu*()> contextMenu = [] { return static_cast<QMenu*>(nullptr); };

signals:
    void changed();

private:
    template <typename T>
    void assign(T& field, T value);

    CaptureMedia m_media;
    bool m_saved = false;
    bool m_hovering = false;
    std::optional<QImage> m_thumbnail;
    bool m_canUpload = false;
    std::optional<double> m_uploadProgress;
    bool m_uploaded = false;
    std::optional<Confirmation> m_confirmation;
    quint64 m_thumbnailGeneration = 0;
};

} // namespace pelmot
