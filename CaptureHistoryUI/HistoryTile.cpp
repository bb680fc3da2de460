/*
 * Paints one capture as a rounded preview with two overlays and two lines of text, all in
 * paintEvent() with no child widgets. setMedia() decides what is shown and drops the preview when
 * the file changes; loadThumbnail() asks the services for a picture at most once until then and
 * repaints when the answer arrives. As long as there is no picture, paintPlaceholder() fills the
 * frame. The answer may come after the tile is deleted or given another file, so both are checked
 * before it is stored.
 */
#include "CaptureHistoryUI/HistoryTile.h"

#include "CaptureHistoryUI/HistoryCapsule.h"
#include "CaptureHistoryUI/HistoryItemView.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "CaptureHistoryUI/RelativeDate.h"
#include "Localization/LiteralText.h"
#include "Platform/Symbols.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace pelmot {

namespace {
constexpr int lineGap = 4;

QFont captionFont(double pointSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont titleFont() { return captionFont(10, QFont::Medium); }
QFont ageFont() { return captionFont(9, QFont::Normal); }
} // namespace

HistoryTile::HistoryTile(const CaptureMedia& media, const HistoryStripServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    setMinimumWidth(minimumWidth);
    // paintEvent() steps down by the same amounts, so change both together. With line heights of
    // 16 and 14 the tile is 100 + 4 + 16 + 4 + 14 = 138 high.
    setFixedHeight(thumbnailHeight + lineGap + QFontMetrics(titleFont()).height() + lineGap + QFontMetrics(ageFont()).height());
    setMedia(media);
}

void HistoryTile::setMedia(const CaptureMedia& media)
{
    if (media.url != m_media.url) {
        m_thumbnail.reset();
        m_thumbnailRequested = false;
    }
    m_media = media;
    setToolTip(LiteralText::toolTip(toolTipText(media)));
    update();
}

QString HistoryTile::title(const CaptureMedia& media)
{
    if (media.appMetadata)
        return media.appMetadata->app;
    // Only the last extension goes: clip.v2.png becomes clip.v2.
    return QFileInfo(lastPathComponent(media.url)).completeBaseName();
}

QString HistoryTile::toolTipText(const CaptureMedia& media)
{
    if (media.appMetadata)
        return media.appMetadata->app + QStringLiteral(" — ") + media.appMetadata->window;
    return lastPathComponent(media.url);
}

void HistoryTile::loadThumbnail()
{
    // Videos show their symbol; no preview is asked for them.
    if (m_thumbnailRequested || m_media.kind() == CaptureMedia::Kind::video)
        return;
    // Stays set when the answer is empty, so a file without a preview is not asked for again until
    // setMedia() brings another URL.
    m_thumbnailRequested = true;
    QPointer<HistoryTile> self(this);
    // A coroutine keeps its parameters in its own frame, but captures would vanish with this
    // temporary lambda while it is suspended. So everything is passed in, even the thumbnail
    // function, and nothing is captured. The size asked for is twice the tile's, such as 320 by
    // 200 for a width of 160.
    [](QPointer<HistoryTile> self, QUrl url, QSizeF size,
       std::function<QCoro::Task<std::optional<QImage>>(QUrl, QSizeF)> thumbnail) -> QCoro::Task<> {
        auto loading = thumbnail(url, size);
        std::optional<QImage> image = co_await loading;
        // The tile may show another file by now; its own request is on its way.
        if (!self || self->m_media.url != url)
            co_return;
        self->m_thumbnail = std::move(image);
        self->update();
    }(self, m_media.url, QSizeF(2 * width(), 2 * thumbnailHeight), m_services.thumbnail);
}

void HistoryTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, width(), thumbnailHeight);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.save();
    painter.setClipPath(shape);
    QColor quaternary = palette().color(QPalette::WindowText);
    quaternary.setAlphaF(0.1);
    painter.fillRect(frame, quaternary);
    if (m_thumbnail && !m_thumbnail->isNull()) {
        // The picture covers the frame and the clip cuts the excess: 400 by 200 in a frame of 160
        // by 100 is drawn 200 by 100, losing 20 on each side.
        const QSizeF filled = QSizeF(m_thumbnail->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(frame.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), *m_thumbnail);
    } else {
        paintPlaceholder(painter, frame);
    }
    // Ends the clip, without which the text below the frame would not appear.
    painter.restore();

    if (m_media.isUploaded())
        paintCapsule(painter, frame.topLeft() + QPointF(4, 4), QStringLiteral("checkmark.icloud.fill"), QString(),
                     semiboldFont(9), QColor(0, 0, 0, 153), Qt::white, QMarginsF(4, 4, 4, 4));
    if (const auto badge = HistoryItemView::badgeText(m_media)) {
        const QFont font = semiboldFont(9);
        const QFontMetricsF metrics(font);
        // The added 10 and 4 are the capsule's margins, twice 5 and twice 2, and must follow them
        // for the badge to sit 5 from the corner.
        const QSizeF size(metrics.horizontalAdvance(*badge) + 10, metrics.height() + 4);
        paintCapsule(painter, frame.bottomRight() - QPointF(5 + size.width(), 5 + size.height()), QString(), *badge, font,
                     QColor(0, 0, 0, 153), Qt::white, QMarginsF(5, 2, 5, 2), frame.width() - 10);
    }

    const QFontMetricsF titleMetrics(titleFont());
    double y = frame.bottom() + lineGap;
    painter.setFont(titleFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, y, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(m_media), Qt::ElideRight, width()));
    y += titleMetrics.height() + lineGap;
    painter.setFont(ageFont());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The age is worked out from the clock at each paint, so it moves on only when the tile is
    // repainted.
    painter.drawText(QRectF(0, y, width(), QFontMetricsF(ageFont()).height()), Qt::AlignLeft | Qt::AlignVCenter,
                     relativeDateText(m_media.creationDate, QDateTime::currentDateTime()));
}

void HistoryTile::paintPlaceholder(QPainter& painter, const QRectF& frame) const
{
    // A picture that could not be read still shows something in its place, never an empty frame.
    const QString symbol = m_media.kind() == CaptureMedia::Kind::video ? QStringLiteral("video") : QStringLiteral("photo");
    const QPixmap icon = platform::Symbols::pixmap(symbol, 22, palette().color(QPalette::PlaceholderText), devicePixelRatioF());
    // The pixmap counts device pixels: 44 at a ratio of 2 is drawn 22 wide.
    const QSizeF size = QSizeF(icon.size()) / icon.devicePixelRatio();
    painter.drawPixmap(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size), icon, icon.rect());
}

void HistoryTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void HistoryTile::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(event->globalPos());
}

} // namespace pelmot
