/*
 * Draws one history card in a fixed-size widget and turns mouse input into signals and requests.
 * Setters store the new state and aim animated values at it; each repaint reads those values and
 * lays out the tile, its overlays and the caption. The rectangles of the buttons come from helpers
 * that painting and hit testing share. The picture arrives through a coroutine that checks a
 * generation number before storing it. A left press either works a button at once or arms a state
 * that ends as a drag, a delayed single click or a double click.
 */
#include "CaptureHistoryUI/HistoryItemView.h"

#include "CaptureHistoryUI/HistoryCapsule.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "CaptureHistoryUI/RelativeDate.h"
#include "Localization/L10n.h"
#include "Platform/DesktopInfo.h"
#include "Platform/Symbols.h"

#include <QApplication>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
constexpr int captionHeight = 22;
constexpr int captionGap = 8;
constexpr int copiedLeaveMs = 250;
// In points. linkButton stops shrinking its type here; a text still too wide is then elided by
// paintCapsule.
constexpr double smallestLinkButtonType = 8;

// Draws what `paint` draws at `shown` (0 to 1, past 1 on a spring's overshoot): faded in by it
// and grown from `smallest` of its size about `centre`.
void paintTransition(QPainter& painter, double shown, double smallest, QPointF centre, const std::function<void()>& paint)
{
    if (shown <= 0)
        return;
    painter.save();
    // Multiplied into the painter's opacity rather than set, so a layer on a card that is still
    // fading in fades along with it.
    painter.setOpacity(painter.opacity() * std::min(shown, 1.0));
    // With `smallest` 0.6, a `shown` of 0.5 gives 0.6 + 0.4 × 0.5 = 0.8 of the full size.
    const double scale = smallest + (1 - smallest) * shown;
    // These apply to a point from the last to the first: the centre goes to the origin, the scale
    // acts there, and the centre goes back, so it stays put.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    paint();
    painter.restore();
}

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The application is known by its desktop entry, whose icon is the one menus and docks show; a
// program without one is known by its executable's file icon.
QPixmap iconOfApplication(const CaptureMedia& media)
{
    // The null pixmap stands for "no icon"; linkButtonMaximumWidth and paintTile both test for it.
    if (!media.appMetadata || !media.appMetadata->bundleURL)
        return {};
    const QFileInfo file(media.appMetadata->bundleURL->toLocalFile());
    if (file.suffix() == QLatin1String("desktop"))
        return platform::DesktopInfo::entryIcon(file.filePath()).pixmap(52, 52);
    static const QFileIconProvider provider;
    return provider.icon(file).pixmap(52, 52);
}
} // namespace

HistoryItemView::HistoryItemView(const HistoryStripServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    // The caption's line, or the Restore button in its place when that reaches lower.
    const int captionBottom = std::max(topRoom + tileSize.height() + captionGap + captionHeight,
                                       int(std::ceil(restoreRect().bottom())) + 1);
    setFixedSize(tileSize.width() + 2 * margin, captionBottom);
    setMouseTracking(true);
    // A release starts this timer, and `clicked` follows only if no double click or drag stops it
    // within the double-click interval.
    m_singleClick.setSingleShot(true);
    m_singleClick.setInterval(QApplication::doubleClickInterval());
    connect(&m_singleClick, &QTimer::timeout, this, &HistoryItemView::clicked);
}

// An empty result means that paintTile draws no badge. A video without a duration still gets one,
// with a plain word in its place.
std::optional<QString> HistoryItemView::badgeText(const CaptureMedia& media)
{
    switch (media.kind()) {
    case CaptureMedia::Kind::screenshot:
        return std::nullopt;
    case CaptureMedia::Kind::gif:
        return QStringLiteral("GIF");
    case CaptureMedia::Kind::video:
        return media.duration ? *media.duration : L("VIDEO");
    }
    return std::nullopt;
}

void HistoryItemView::setMedia(const CaptureMedia& media)
{
    // The comparisons need the old record, so they come before `m_media` is overwritten.
    const bool newFile = media.url != m_media.url;
    // A recording saved over itself from the editor keeps its name; its new length tells it apart.
    const bool newPicture = newFile || media.duration != m_media.duration;
    const bool newApplication = newFile || media.appMetadata != m_media.appMetadata;
    m_media = media;
    m_uploadedMark.moveTo(media.isUploaded() ? 1 : 0);
    // Read once per application: the row hands every card its record again on each change.
    if (newApplication)
        m_appIcon = iconOfApplication(media);
    setToolTip(media.isUploaded() ? L("Uploaded to Pelmot Cloud") : QString());
    // Only a picture already asked for is dropped and fetched again; a card that has not asked yet
    // waits for its first loadThumbnail. The flag has to be cleared before the call, or
    // loadThumbnail would return at once.
    if (newPicture && m_thumbnailRequested) {
        m_thumbnail.reset();
        m_thumbnailRequested = false;
        loadThumbnail();
    }
    update();
}

void HistoryItemView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_selection.moveTo(selected ? 1 : 0);
    update();
}

void HistoryItemView::setLinkState(std::optional<HistoryStripModel::LinkState> state)
{
    if (m_linkState == state)
        return;
    using Kind = HistoryStripModel::LinkState::Kind;
    // Read before the state is overwritten: the layer is eased out only when the card really
    // leaves the copied state.
    const bool wasCopied = m_linkState && m_linkState->kind == Kind::copied;
    m_linkState = state;
    if (state && state->kind == Kind::uploading) {
        // Kept apart from the state, so that the ring still has its last fraction to draw while
        // the layer fades out after the upload.
        m_shownProgress = state->progress;
        m_progressLayer.jumpTo(1);
    } else {
        m_progressLayer.moveTo(0);
    }
    if (state && state->kind == Kind::copied)
        m_copiedLayer.moveTo(1);
    else if (wasCopied)
        m_copiedLayer.easeTo(0, copiedLeaveMs);
    update();
}

void HistoryItemView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void HistoryItemView::loadThumbnail()
{
    if (m_thumbnailRequested)
        return;
    m_thumbnailRequested = true;
    // If another load starts while this one waits, the older result finds a newer number and is
    // dropped, even when it arrives last.
    const quint64 generation = ++m_thumbnailGeneration;
    QPointer<HistoryItemView> self(this);
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary lambda, which is gone by the time
    // the coroutine resumes.
    [](QPointer<HistoryItemView> self, quint64 generation, QUrl url,
       std::function<QCoro::Task<std::optional<QImage>>(QUrl, QSizeF)> thumbnail) -> QCoro::Task<> {
        auto loading = thumbnail(url, QSizeF(previewSize));
        std::optional<QImage> image = co_await loading;
        // The card may have been destroyed during the wait, so the guarded pointer is tested
        // before anything is read through it.
        if (!self || self->m_thumbnailGeneration != generation)
            co_return;
        // An empty result is stored too: paintTile then keeps its plain fill, and the request flag
        // stays set, so nothing is retried until the record's picture changes.
        self->m_thumbnail = std::move(image);
        self->update();
    }(self, generation, m_media.url, m_services.thumbnail);
}

// Runs once in the card's life, however often it is shown again. Order 0 starts after 80 ms, order
// 3 after 200 ms, and order 10 or more after 480 ms.
void HistoryItemView::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // Newest first, 40 ms apart; from the eleventh card on they all wait the same.
    const int delay = 80 + 40 * std::min(m_order, 10);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(450);
    // This curve passes its end value before settling, so `m_appearance` exceeds 1 for a while;
    // paintEvent clamps it for the opacity but lets it through to the scale.
    animation->setEasingCurve(QEasingCurve::OutBack);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_appearance = value.toDouble();
        update();
    });
    // The animation is also the timer's context: a card destroyed during the delay takes its child
    // animation along, and the pending start is dropped with it.
    QTimer::singleShot(delay, animation, [animation] { animation->start(QAbstractAnimation::DeleteWhenStopped); });
}

// The tile at rest, from constants alone, so it can be asked for before a record is set; growing
// and lifting are left to paintEvent's transform.
QRectF HistoryItemView::tileRect() const
{
    return QRectF(QPointF(margin, topRoom), QSizeF(tileSize));
}

QRectF HistoryItemView::restoreRect() const
{
    const QFontMetricsF metrics(semiboldFont(12));
    // Matches what paintCaption hands to paintCapsule: an icon one line high, its gap of 4, and 10
    // of padding at each side. A change to either must be made in both, or clicks would miss the
    // drawn button.
    const double width = metrics.horizontalAdvance(L("Restore")) + metrics.height() + 4 + 20;
    const double top = tileRect().bottom() + captionGap - 3;
    return QRectF(tileRect().center().x() - width / 2, top, width, metrics.height() + 8);
}

double HistoryItemView::linkButtonMaximumWidth() const
{
    // The icon stands 18 points into the tile from its right edge; 4 more keep the two apart.
    return tileSize.width() - 12 - (m_appIcon.isNull() ? 0 : 18 + 4);
}

QString HistoryItemView::linkButtonText() const { return m_media.isUploaded() ? L("Copy Link") : L("Upload to Cloud"); }

// Repeats paintCapsule's sum for a padding of 8: with a line height of 14 and a text 50 wide, 18 +
// 50 + 16 = 84 with the symbol and 66 without.
double HistoryItemView::linkButtonWidth(const QFont& font, bool symbol) const
{
    const QFontMetricsF metrics(font);
    return (symbol ? metrics.height() + 4 : 0) + metrics.horizontalAdvance(linkButtonText()) + 16;
}

// Worked out afresh for each repaint and each press, so the area that takes clicks follows the
// current text, language and application icon.
HistoryItemView::LinkButton HistoryItemView::linkButton() const
{
    const double widest = linkButtonMaximumWidth();
    // At the smallest type the symbol gives its room to the text.
    const bool symbol = linkButtonWidth(semiboldFont(smallestLinkButtonType), true) <= widest;
    // Some languages say it at greater length; a smaller type keeps it whole within the tile.
    QFont font = semiboldFont(10.5);
    // Goes from 10.5 down to 8 in at most five half-point steps. The second test ends the loop for
    // a text that never fits, and the width is then capped at `widest` below.
    while (linkButtonWidth(font, symbol) > widest && font.pointSizeF() > smallestLinkButtonType)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    const double height = QFontMetricsF(font).height() + 8;
    const QRectF tile = tileRect();
    return {font, symbol,
            QRectF(tile.left() + 6, tile.bottom() - 6 - height, std::min(widest, linkButtonWidth(font, symbol)), height)};
}

void HistoryItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double eased = m_appearance;
    painter.setOpacity(std::clamp(eased, 0.0, 1.0));

    const QRectF tile = tileRect();
    // As the card starts to appear, it is drawn at 0.8 of its size and about 19 above its place
    // (24 × 0.8), then sinks into it. Once settled, a full hover makes it 1.05 of its size and
    // raises it by about 4.
    const double scale = 0.8 + 0.2 * eased + 0.05 * m_hover.value();
    const double lift = 24 * (1 - eased) + 4 * m_hover.value();
    painter.save();
    painter.translate(tile.center());
    painter.scale(scale, scale);
    painter.translate(-tile.center() - QPointF(0, lift));
    paintTile(painter, tile);
    painter.restore();
    // Painted after the transform is undone, so the caption fades in with the card but neither
    // grows nor moves with it.
    paintCaption(painter);
}

void HistoryItemView::paintTile(QPainter& painter, const QRectF& tile) const
{
    // A soft shadow from a few widening rounded rectangles; stronger for a selected or hovered card.
    const double hover = m_hover.value();
    const double shadowAlpha = 0.2 + 0.25 * std::clamp(std::max(hover, m_selection.value()), 0.0, 1.0);
    const double blur = 4 + 8 * hover;
    const double drop = 2 + 4 * hover;
    painter.setPen(Qt::NoPen);
    // The four shapes overlap, so the shadow is darkest near the tile and thins outwards. At rest
    // the spreads are 1, 2, 3 and 4, reaching 0.5 to 2 past each side, and each shape has an alpha
    // of 10 of 255.
    for (int step = 1; step <= 4; ++step) {
        const double spread = blur * step / 4;
        painter.setBrush(QColor(0, 0, 0, int(255 * shadowAlpha / 5)));
        painter.drawRoundedRect(tile.translated(0, drop).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), 8 + spread / 2, 8 + spread / 2);
    }

    const QPainterPath shape = roundedPath(tile, 8);
    painter.save();
    // The clip rounds the corners of the picture and of the link layers, which fill the whole
    // rectangle. It has to end before the application icon is drawn, as that stands 8 out past the
    // tile's right and bottom edges.
    painter.setClipPath(shape);
    if (m_thumbnail && !m_thumbnail->isNull()) {
        // Covers the tile and lets the rest be clipped: on a tile of, say, 200 × 100, a 400 × 400
        // picture becomes 200 × 200 and loses 50 at the top and at the bottom.
        const QSizeF filled = QSizeF(m_thumbnail->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(tile.center() - QPointF(filled.width() / 2, filled.height() / 2), filled);
        painter.drawImage(target, *m_thumbnail);
    } else {
        painter.fillRect(tile, QColor(255, 255, 255, 15));
    }
    paintLinkOverlay(painter, tile);
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    // Clamped because the spring can overshoot, while an alpha has to stay within 0 and 1. The
    // white edge has an alpha of 31 at rest and 77 under a full hover, scaled down by the share
    // the selection has taken.
    const double selection = std::clamp(m_selection.value(), 0.0, 1.0);
    // A pen is centred on its path, so moving the path in by half its width keeps the whole line
    // inside the tile: a pen of 3 gives an inset of 1.5 and a radius of 6.5.
    const auto edge = [&](const QPen& pen) {
        painter.setPen(pen);
        const double inset = pen.widthF() / 2;
        painter.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), 8 - inset, 8 - inset);
    };
    // The white edge gives way to the accent one as the selection comes in.
    if (selection < 1)
        edge(QPen(QColor(255, 255, 255, int(std::lround((31 + 46 * std::clamp(hover, 0.0, 1.0)) * (1 - selection)))), 1));
    if (selection > 0) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(float(selection));
        edge(QPen(accent, 3));
    }

    if (const double mark = m_uploadedMark.value(); mark > 0.01) {
        const QPointF corner = tile.topLeft() + QPointF(6, 6);
        painter.save();
        // The mark's own top-left corner becomes the origin, so it grows out of that corner
        // instead of sliding across the tile.
        painter.translate(corner);
        painter.scale(mark, mark);
        paintCapsule(painter, QPointF(0, 0), QStringLiteral("checkmark.icloud.fill"), QString(), semiboldFont(11),
                     QColor(0, 0, 0, 153), Qt::white, QMarginsF(6, 3, 6, 3));
        painter.restore();
    }
    if (!m_appIcon.isNull())
        painter.drawPixmap(QRectF(tile.right() - 26 + 8, tile.bottom() - 26 + 8, 26, 26), m_appIcon, m_appIcon.rect());
    if (const auto badge = badgeText(m_media)) {
        const QFont font = semiboldFont(10);
        // paintCapsule places by the left edge, so the width, with the same 5 of padding at each
        // side, has to be known beforehand to line the badge up on the right.
        const double width = QFontMetricsF(font).horizontalAdvance(*badge) + 10;
        paintCapsule(painter, QPointF(tile.right() - 6 - width, tile.top() + 6), QString(), *badge, font, QColor(0, 0, 0, 178),
                Qt::white, QMarginsF(5, 2, 5, 2));
    }
}

void HistoryItemView::paintLinkOverlay(QPainter& painter, const QRectF& tile) const
{
    if (showsLinkButton()) {
        const bool linked = m_media.isUploaded();
        const LinkButton button = linkButton();
        const QString symbol = !button.symbol ? QString() : linked ? QStringLiteral("link") : QStringLiteral("icloud.and.arrow.up");
        paintCapsule(painter, button.rect.topLeft(), symbol,
                     linkButtonText(), button.font, QColor(0, 0, 0, 166), Qt::white, QMarginsF(8, 4, 8, 4),
                     linkButtonMaximumWidth());
    }
    // The progress layer only fades, as its smallest size is 1, while the copied layer also grows
    // from 0.9. Both can be partly visible when an upload turns into a copied link, and the later
    // one then covers the earlier.
    paintTransition(painter, m_progressLayer.value(), 1, tile.center(), [&] { paintProgress(painter, tile); });
    paintTransition(painter, m_copiedLayer.value(), 0.9, tile.center(), [&] { paintCopied(painter, tile); });
}

void HistoryItemView::paintProgress(QPainter& painter, const QRectF& tile) const
{
    painter.fillRect(tile, QColor(0, 0, 0, 128));
    // The circle inscribed in 28 × 28 points, its stroke centred on the path.
    const QRectF ring(tile.center() - QPointF(14, 14), QSizeF(28, 28));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 64), 3));
    painter.drawEllipse(ring);
    QPen arc(Qt::white, 3);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Never quite empty, so a request that has just begun is still seen to run.
    const double fraction = std::clamp(m_shownProgress, 0.03, 1.0);
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: 90 × 16 starts
    // at the top and the negative span runs clockwise. A fraction of 0.25 gives -1440, a quarter
    // turn.
    painter.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
}

void HistoryItemView::paintCopied(QPainter& painter, const QRectF& tile) const
{
    // A frosted layer: the card's own picture, blurred by shrinking it and drawing it back smoothly,
    // lightened a little, under black at 30 %.
    if (m_thumbnail && !m_thumbnail->isNull()) {
        // A picture of 1200 × 600 shrinks to 100 × 50. This is done again at each repaint while
        // the layer shows.
        const QImage frosted = m_thumbnail->scaled(m_thumbnail->size() / 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QSizeF filled = QSizeF(m_thumbnail->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is the one paintTile uses, so the blurred picture lies exactly over the sharp
        // one.
        painter.drawImage(QRectF(tile.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), frosted);
        painter.restore();
        painter.fillRect(tile, QColor(255, 255, 255, 30));
    }
    painter.fillRect(tile, QColor(0, 0, 0, 77));
    const QPixmap check = platform::Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 24, QColor(52, 199, 89),
                                                    painter.device()->devicePixelRatioF());
    const QString copied = L("Link copied");
    QFont font = semiboldFont(12);
    // Some languages say it at greater length; a smaller type keeps it whole.
    while (QFontMetricsF(font).horizontalAdvance(copied) > tile.width() - 12 && font.pointSizeF() > 9)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    const double textHeight = QFontMetricsF(font).height();
    // Symbol, gap and text are centred as one block: with a text 15 high it measures 52, so it
    // starts 26 above the centre, and the text begins 37 below that.
    const double top = tile.center().y() - (32 + 5 + textHeight) / 2;
    painter.drawPixmap(QRectF(tile.center().x() - 16, top, 32, 32), check, check.rect());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(tile.left() + 6, top + 37, tile.width() - 12, textHeight), Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(copied, Qt::ElideRight, tile.width() - 12));
}

// Restore and the date change places on the selection's spring: Restore grows from 0.6 of its
// size as it fades in, the date only fades.
void HistoryItemView::paintCaption(QPainter& painter) const
{
    // On an overshoot to 1.1 the date gets -0.1 and is left out, while Restore is drawn slightly
    // larger than its full size.
    const double selection = m_selection.value();
    paintTransition(painter, 1 - selection, 1, QPointF(), [&] { paintDate(painter); });
    const QRectF button = restoreRect();
    paintTransition(painter, selection, 0.6, button.center(), [&] {
        paintCapsule(painter, button.topLeft(), QStringLiteral("arrow.uturn.backward"), L("Restore"), semiboldFont(12),
                     palette().color(QPalette::Highlight), Qt::white, QMarginsF(10, 4, 10, 4));
    });
}

void HistoryItemView::paintDate(QPainter& painter) const
{
    QFont font = QApplication::font();
    font.setPointSizeF(12);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 150));
    const QRectF line(0, tileRect().bottom() + captionGap, width(), captionHeight);
    // Relative to the moment of painting, so the wording is only as fresh as the last repaint.
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, relativeDateText(m_media.creationDate, QDateTime::currentDateTime()));
}

void HistoryItemView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    m_hover.moveTo(1);
    update();
}

void HistoryItemView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    m_hover.moveTo(0);
    update();
}

void HistoryItemView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    // Restore takes clicks only while the card is selected, which is when it is drawn. Both
    // buttons act on the press and return before `m_pressed` is set, so neither a drag nor a
    // delayed click can follow.
    if (m_selected && restoreRect().contains(at)) {
        restore();
        return;
    }
    if (showsLinkButton() && linkButton().rect.contains(at)) {
        copyLink();
        return;
    }
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
}

void HistoryItemView::mouseMoveEvent(QMouseEvent* event)
{
    // Both directions add up: 6 across and 5 down count as 11, past Qt's default distance of 10.
    if (!m_pressed || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before `exec`, which blocks until the drop, so that a release afterwards is not
    // taken for a click; a click still waiting from before is dropped as well.
    m_pressed = false;
    m_singleClick.stop();
    auto* data = new QMimeData;
    data->setUrls({m_media.url});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (m_thumbnail && !m_thumbnail->isNull())
        drag->setPixmap(QPixmap::fromImage(m_thumbnail->scaled(95, 65, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

void HistoryItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // Without `m_pressed`, the press went to a button, became a drag or was the second of a double
    // click, and none of these may start the timer.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // The first click of a double click must not start an upload, so a single click waits.
    m_singleClick.start();
}

void HistoryItemView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_pressed = false;
    // The first release has already started the timer; stopping it here keeps `clicked` from
    // following the double click.
    m_singleClick.stop();
    emit doubleClicked();
}

void HistoryItemView::contextMenuEvent(QContextMenuEvent* event)
{
    // Passed in screen coordinates, in which QMenu expects its position.
    emit contextMenuRequested(event->globalPos());
}

} // namespace pelmot
