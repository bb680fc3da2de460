#pragma once

#include "Quillmark/QuickAccess/QuickAccessCardModel.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QVariantAnimation;

namespace pelmot {

// Draws one card from its model: the preview, the kind badge, the buttons while the pointer is
// over it, and the upload overlay and the confirmation after an upload. Every gesture goes to the model's `perform`.
class QuickAccessCardView : public QWidget {
    Q_OBJECT
public:
    explicit QuickAccessCardView(std::shared_ptr<QuickAccessCardModel> model, QWidget* parent = nullptr);

    // The rounded outline of a card of `size`.
    static QPainterPath cardOutline(QSizeF size);
    // The badge text, or nothing for a screenshot.
    static std::optional<QString> badgeText(const CaptureMedia& media);

    double hoverFraction() const { return m_hoverFraction; }
    double confirmationFraction() const { return m_confirmationFraction; }
    // What the confirmation after an upload says, also while it fades out.
    QString confirmationText() const;
    double shownProgress() const { return m_shownProgress; }
    // True while a drag that began on the card runs: the card's window carries it and must stay.
    bool isDragging() const { return m_dragging; }
    // What a drag out of the card carries along: the preview as it looks now, without the
    // buttons, badge or overlays drawn over it.
    QPixmap dragImage();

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
    // The card's background and preview, clipped to its outline.
    void paintCard(QPainter& painter);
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
    QVariantAnimation* m_confirmationAnimation = nullptr;
    QVariantAnimation* m_progressAnimation = nullptr;
    double m_hoverFraction = 0;
    double m_confirmationFraction = 0;
    double m_shownProgress = 0;
    bool m_wasHovering = false;
    bool m_wasConfirming = false;
    QuickAccessCardModel::Confirmation m_confirmed = QuickAccessCardModel::Confirmation::linkCopied;
    std::optional<double> m_lastProgress;
    qint64 m_blurredKey = 0;
    QPixmap m_blurred;
    QPoint m_pressPosition;
    bool m_dragArmed = false;
    bool m_dragging = false;

    friend class QuickAccessCardOverlays;
};

} // namespace pelmot
