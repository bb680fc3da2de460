#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/SpringMotion.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace pelmot {

struct HistoryStripServices;

// One card of the strip: the preview tile with its badges and link overlay above a line that
// says how old the capture is, or holds Restore while the card is selected.
class HistoryItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize tileSize{190, 130};
    // Room beside the tile for the overhanging icon, the shadow and a hovered tile's growth.
    static constexpr int margin = 8;
    // Room above the tile: hovered, it grows by 5 % about its centre and rises 4 points, its
    // spring overshooting both a little, and its border must still show whole.
    static constexpr int topRoom = 10;
    static constexpr QSize previewSize{380, 260};

    HistoryItemView(const HistoryStripServices& services, QWidget* parent = nullptr);

    const CaptureMedia& media() const { return m_media; }
    // A new file URL asks for a new preview; a newer record of the same file keeps it.
    void setMedia(const CaptureMedia& media);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOrder(int order) { m_order = order; }
    void setLinkState(std::optional<HistoryStripModel::LinkState> state);
    const std::optional<HistoryStripModel::LinkState>& linkState() const { return m_linkState; }
    bool isHovering() const { return m_hovering; }
    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    // The source application's icon as drawn at the tile's corner; null when it is left out.
    const QPixmap& appIcon() const { return m_appIcon; }
    // Asks for the preview of the current file unless it was asked for already.
    void loadThumbnail();

    // "GIF", the duration or "VIDEO"; nothing for a screenshot.
    static std::optional<QString> badgeText(const CaptureMedia& media);

    std::function<void()> copyLink = [] {};
    std::function<void()> restore = [] {};

signals:
    // A single click, sent only once the double-click interval has passed without a second one.
    void clicked();
    void doubleClicked();
    void contextMenuRequested(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRectF tileRect() const;
    // The link button stops short of the capturing application's icon in the tile's corner.
    double linkButtonMaximumWidth() const;
    QRectF restoreRect() const;
    QString linkButtonText() const;
    double linkButtonWidth(const QFont& font, bool symbol) const;
    // Where the link button stands, in which type, and whether it keeps its symbol.
    struct LinkButton {
        QFont font;
        bool symbol;
        QRectF rect;
    };
    LinkButton linkButton() const;
    bool showsLinkButton() const { return m_hovering && !m_linkState; }
    void appear();
    void paintTile(QPainter& painter, const QRectF& tile) const;
    void paintLinkOverlay(QPainter& painter, const QRectF& tile) const;
    void paintProgress(QPainter& painter, const QRectF& tile) const;
    void paintCopied(QPainter& painter, const QRectF& tile) const;
    void paintCaption(QPainter& painter) const;
    void paintDate(QPainter& painter) const;

    const HistoryStripServices& m_services;
    CaptureMedia m_media;
    bool m_selected = false;
    int m_order = 0;
    std::optional<HistoryStripModel::LinkState> m_linkState;
    std::optional<QImage> m_thumbnail;
    QPixmap m_appIcon;
    bool m_hovering = false;
    // How far each mark is shown, 0 to 1, following its state on a spring.
    SpringMotion m_hover{*this, 0.28, 0.65};
    SpringMotion m_selection{*this, 0.3, 0.7};
    SpringMotion m_uploadedMark{*this, 0.35, 0.7};
    // How far the upload progress and the link-copied confirmation are shown: an upload's end
    // comes on the strip's spring, the confirmation leaves on a short ease-out.
    SpringMotion m_progressLayer{*this, 0.3, 0.7};
    SpringMotion m_copiedLayer{*this, 0.3, 0.7};
    // The last progress reported, still drawn while its layer fades out.
    double m_shownProgress = 0;
    bool m_appeared = false;
    double m_appearance = 0;
    // Bumped for every preview request, so an older answer that arrives late is dropped.
    quint64 m_thumbnailGeneration = 0;
    bool m_thumbnailRequested = false;
    QTimer m_singleClick;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

} // namespace pelmot
