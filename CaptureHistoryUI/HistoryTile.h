#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace pelmot {

struct HistoryStripServices;

// One cell of the history grid: the preview with its kind badge and uploaded mark, then the
// capture's title and age. It asks for its preview only when the grid says it is in view.
class HistoryTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailHeight = 100;
    static constexpr int minimumWidth = 160;

    HistoryTile(const CaptureMedia& media, const HistoryStripServices& services, QWidget* parent = nullptr);

    const CaptureMedia& media() const { return m_media; }
    // A newer record of the same file keeps the preview it has.
    void setMedia(const CaptureMedia& media);
    bool thumbnailRequested() const { return m_thumbnailRequested; }
    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    void loadThumbnail();

    // The application's name, or the file name without its extension when the record has none.
    static QString title(const CaptureMedia& media);
    static QString toolTipText(const CaptureMedia& media);

signals:
    void doubleClicked();
    void contextMenuRequested(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintPlaceholder(QPainter& painter, const QRectF& frame) const;

    const HistoryStripServices& m_services;
    CaptureMedia m_media;
    std::optional<QImage> m_thumbnail;
    bool m_thumbnailRequested = false;
};

} // namespace pelmot
