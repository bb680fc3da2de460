#pragma once

#include "Quillmark/QuickAccess/QuickAccessCardModel.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QVariantAnimation;

namespace pelmot {

// Draws one card from its model: the preview, the kind badge, the buttons while the pointer is
// over it, and the upload and link-copied overlays. Every gesture goes to the model's `perform`.
class QuickAccessCardView : public QWidget {
    Q_OBJECT
public:
    explicit QuickAccessCardView(std::shared_ptr<QuickAccessCardModel> model, QWidget* parent = nullptr);

    // The rounded outline of a card of `size`, as a window shape.
    static QRegion cardRegion(QSize size);
    // The badge text, or nothing for a screenshot.
    static std::optional<QString> badgeText(const CaptureMedia& media);

    double hoverFraction() const { return m_hoverFraction; }
    double copiedFraction() const { return m_copiedFraction; }
    double shownProgress() const { return m_shownProgress; }
    // True while a drag that began on the card runs: the card's window carries it and must stay.
    bool isDragging() const { return m_dragging; }

signals:
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void modelChanged();
    void layoutControls();
    void paintPreview(QPainter& painter);
    void paintBadge(QPainter& painter);
    void startDrag();
    void send(QuickAccessCardModel::Action action);

    std::shared_ptr<QuickAccessCardModel> m_model;
    QAbstractButton* m_copy = nullptr;
    QAbstractButton* m_save = nullptr;
    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_pin = nullptr;
    QAbstractButton* m_annotate = nullptr;
    QAbstractButton* m_upload = nullptr;
    QWidget* m_overlays = nullptr;
    QVariantAnimation* m_hoverAnimation = nullptr;
    QVariantAnimation* m_copiedAnimation = nullptr;
    QVariantAnimation* m_progressAnimation = nullptr;
    double m_hoverFraction = 0;
    double m_copiedFraction = 0;
    double m_shownProgress = 0;
    bool m_wasHovering = false;
    bool m_wasCopied = false;
    std::optional<double> m_lastProgress;
    qint64 m_blurredKey = 0;
    QPixmap m_blurred;
    QPoint m_pressPosition;
    bool m_dragArmed = false;
    bool m_dragging = false;

    friend class QuickAccessCardOverlays;
};

} // namespace pelmot
