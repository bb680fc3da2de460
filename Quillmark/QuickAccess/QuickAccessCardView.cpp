/*
 * Paints a quick-access card and turns the mouse into actions for its model. Each changed() from
 * the model runs modelChanged, which refreshes the buttons, starts animations where a remembered
 * value differs, and schedules repaints. The animations write fractions that the paint code reads:
 * the hover fraction drives the card's own painting, while the confirmation and progress fractions
 * drive the overlay widget above the buttons. Clicks go back through the model's perform callback,
 * and a drag runs in a nested event loop during which the card may be destroyed.
 */
#include "Quillmark/QuickAccess/QuickAccessCardView.h"

#include "Localization/L10n.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>

namespace pelmot {

namespace {

constexpr double cornerRadius = 16;
constexpr int controlInset = 8;
constexpr int dragEndedDelayMs = 400;

QColor black(double alpha) { return QColor(0, 0, 0, int(std::round(alpha * 255))); }
QColor white(double alpha) { return QColor(255, 255, 255, int(std::round(alpha * 255))); }

QFont systemFont(int pointSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

QPainterPath cardShape(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, cornerRadius, cornerRadius);
    return path;
}

// A white capsule holding a title; no bezel or hover look of its own.
class PillButton final : public QAbstractButton {
public:
    explicit PillButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFont(systemFont(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        // Leaves 16 points at either side of the title and 6 above and below: a 30 by 16 title
        // gives a 62 by 28 pill.
        return {text.width() + 32, text.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(isDown() ? 0.65 : 0.85));
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.setPen(black(0.85));
        painter.drawText(bounds, Qt::AlignCenter, text());
    }
    bool hitButton(const QPoint& pos) const override
    {
        // The same capsule as the painted one, so a press in the clear corners is not taken by the
        // button and reaches the card instead.
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        return capsule.contains(pos);
    }
};

// A white 22-point circle holding a symbol, with the help text as its tooltip.
class RoundButton final : public QAbstractButton {
public:
    RoundButton(QWidget* parent, QString symbol)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(const QString& symbol)
    {
        if (symbol == m_symbol)
            return;
        m_symbol = symbol;
        update();
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A disabled one only holds its corner: the video card's pin.
        if (!isEnabled())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(isDown() ? 0.65 : 0.85));
        painter.drawEllipse(QRectF(rect()));
        const qreal ratio = devicePixelRatioF();
        // Rendered at the device's pixel ratio to stay sharp; the centring below therefore needs
        // the glyph's device-independent size, not its pixel size.
        const QPixmap glyph = platform::Symbols::pixmap(m_symbol, 11, black(0.8), ratio);
        const QSizeF glyphSize = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - glyphSize.width()) / 2, (height() - glyphSize.height()) / 2), glyph);
    }
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF centre = QRectF(rect()).center();
        const QPointF d = QPointF(pos) - centre;
        // Compares squared distances with the squared radius of 11. From the centre (11, 11), a
        // press at (4, 4) gives 98 against 121 and hits; one at (3, 3) gives 128 and misses.
        return d.x() * d.x() + d.y() * d.y() <= (width() / 2.0) * (width() / 2.0);
    }

private:
    QString m_symbol;
};

QVariantAnimation* fraction(QObject* parent, int durationMs, QEasingCurve curve, std::function<void(double)> apply)
{
    // The parent owns the animation and is also the connection's context, so `apply` is not called
    // once the parent is gone, and may capture it.
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [apply = std::move(apply)](const QVariant& value) { apply(value.toDouble()); });
    return animation;
}

void animateTo(QVariantAnimation* animation, double from, double to)
{
    // Callers pass the value shown at the moment as `from`, so a fade turned round halfway goes on
    // from there without a jump: leaving at 0.6 runs from 0.6 to 0. The duration is the full one
    // even for such a shorter way.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

// A cheap blur of about eight points: the picture shrunk eightfold and smoothly enlarged again.
QPixmap blurred(const QImage& image, QSize size)
{
    // At least one pixel each way: a side under 8 would divide to 0, and scaling to an empty size
    // gives a null image.
    const QImage small = image.scaled(std::max(1, size.width() / 8), std::max(1, size.height() / 8),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QRectF aspectFill(QSizeF image, QRectF frame)
{
    // Covers the whole frame and lets the excess stick out evenly on both sides. A 400 by 200
    // image in a 200 by 150 frame becomes 300 by 150, starting at x = -50; the caller's clip cuts
    // the rest.
    const QSizeF filled = image.scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    return QRectF(frame.center() - QPointF(filled.width() / 2, filled.height() / 2), filled);
}

} // namespace

// Drawn above the buttons and passing every click through: the card's border, the upload ring
// and the confirmation after an upload.
class QuickAccessCardOverlays final : public QWidget {
public:
    explicit QuickAccessCardOverlays(QuickAccessCardView& card)
        : QWidget(&card)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        painter.setClipPath(cardShape(bounds));
        const QuickAccessCardModel& model = *m_card.m_model;
        if (model.uploadProgress())
            paintUpload(painter, bounds);
        // Asks the fraction rather than the model, since the confirmation must still be painted
        // while it fades out after the model has dropped it.
        if (m_card.m_confirmationFraction > 0)
            paintConfirmation(painter, bounds, m_card.m_confirmationFraction);
        painter.setClipping(false);
        painter.setPen(QPen(white(0.22), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a point inwards, so that the one-point line lies wholly inside the widget; the
        // radius shrinks by the same half to stay concentric with the card's edge.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    }

private:
    void paintUpload(QPainter& painter, const QRectF& bounds)
    {
        painter.fillRect(bounds, black(0.45));
        const QFont font = systemFont(11, QFont::DemiBold);
        const QString text = L("Uploading…");
        const QFontMetricsF metrics(font);
        // Ring, gap and one line of text are centred as one block, so the ring itself sits above
        // the card's middle.
        const double height = 34 + 8 + metrics.height();
        const QRectF ring(bounds.center().x() - 17, bounds.center().y() - height / 2, 34, 34);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(white(0.25), 4, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        // A floor of 0.02 keeps an arc of about 7 degrees visible when the upload has barely
        // begun. At 0.25 the span below is -1440 sixteenths, a quarter turn clockwise.
        const double shown = std::max(m_card.m_shownProgress, 0.02);
        // From twelve o'clock, clockwise: Qt counts angles anticlockwise in sixteenths of a degree.
        painter.drawArc(ring, 90 * 16, -int(std::round(shown * 360 * 16)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(bounds.left(), ring.bottom() + 8, bounds.width(), metrics.height()), Qt::AlignCenter, text);
    }

    void paintConfirmation(QPainter& painter, const QRectF& bounds, double opacity)
    {
        // Applies to all that follows, so backdrop, check and text fade together. It has to return
        // to 1 at the end, because the border is drawn next with the same painter.
        painter.setOpacity(opacity);
        painter.fillRect(bounds, QColor(40, 40, 44, 150));
        painter.fillRect(bounds, black(0.35));
        const QFont font = systemFont(13, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QPixmap check = platform::Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 26,
                                                        QColor(52, 199, 89), devicePixelRatioF());
        const QSizeF checkSize = check.deviceIndependentSize();
        const QRectF textArea(bounds.left() + 8, 0, bounds.width() - 16, bounds.height());
        const QString text = m_card.confirmationText();
        // Measures the text as wrapped within 8 points of either edge. Only the height of the
        // result is used, to centre check and text as one block however many lines there are.
        const QRectF textBox = metrics.boundingRect(textArea, Qt::AlignHCenter | Qt::TextWordWrap, text);
        const double height = checkSize.height() + 7 + textBox.height();
        const double top = bounds.center().y() - height / 2;
        const QRectF disc(bounds.center().x() - checkSize.width() / 2, top, checkSize.width(), checkSize.height());
        // The glyph's check is a hole in the green disc; white behind it makes the check white.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc.center(), disc.width() * 0.3, disc.height() * 0.3);
        painter.drawPixmap(disc.topLeft(), check);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(textArea.left(), disc.bottom() + 7, textArea.width(), textBox.height()),
                         Qt::AlignHCenter | Qt::TextWordWrap, text);
        painter.setOpacity(1);
    }

    QuickAccessCardView& m_card;
};

QuickAccessCardView::QuickAccessCardView(std::shared_ptr<QuickAccessCardModel> model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    // Lets the area outside the rounded card stay clear, as paintCard fills only inside its clip.
    setAttribute(Qt::WA_TranslucentBackground);
    // Whether the plate goes under the picture changes with the compositing manager, and nothing
    // else repaints a card that the pointer leaves alone.
    connect(&platform::DesktopCompositing::Changes::instance(), &platform::DesktopCompositing::Changes::changed, this,
            qOverload<>(&QWidget::update));
    const auto pill = [this](QuickAccessCardModel::Action action) {
        auto* button = new PillButton(this);
        connect(button, &QAbstractButton::clicked, this, [this, action] { send(action); });
        return button;
    };
    const auto round = [this](QuickAccessCardModel::Action action, const char* symbol) {
        auto* button = new RoundButton(this, QString::fromLatin1(symbol));
        connect(button, &QAbstractButton::clicked, this, [this, action] { send(action); });
        return button;
    };
    m_copy = pill(QuickAccessCardModel::Action::copy);
    m_save = pill(QuickAccessCardModel::Action::save);
    m_close = round(QuickAccessCardModel::Action::close, "xmark");
    m_pin = round(QuickAccessCardModel::Action::pin, "pin.fill");
    m_annotate = round(QuickAccessCardModel::Action::annotate, "pencil");
    m_upload = round(QuickAccessCardModel::Action::upload, "icloud.and.arrow.up.fill");
    m_copy->setObjectName(QStringLiteral("copy"));
    m_save->setObjectName(QStringLiteral("save"));
    m_close->setObjectName(QStringLiteral("close"));
    m_pin->setObjectName(QStringLiteral("pin"));
    m_annotate->setObjectName(QStringLiteral("annotate"));
    m_upload->setObjectName(QStringLiteral("upload"));
    // Created after the buttons, which puts it above them; resizeEvent keeps it there and gives it
    // the card's size.
    m_overlays = new QuickAccessCardOverlays(*this);

    // The hover fraction changes the preview and the badge, which the card paints itself; the two
    // animations below change only what the overlay paints.
    m_hoverAnimation = fraction(this, 150, QEasingCurve::OutCubic, [this](double value) {
        m_hoverFraction = value;
        update();
    });
    m_confirmationAnimation = fraction(this, 200, QEasingCurve::OutCubic, [this](double value) {
        m_confirmationFraction = value;
        m_overlays->update();
    });
    m_progressAnimation = fraction(this, 200, QEasingCurve::Linear, [this](double value) {
        m_shownProgress = value;
        m_overlays->update();
    });
    connect(m_model.get(), &QuickAccessCardModel::changed, this, &QuickAccessCardView::modelChanged);
    // Texts, symbols, visibility and layout are set nowhere else, and the signal reports only
    // later changes, so the state the model already has is applied here.
    modelChanged();
}

QPainterPath QuickAccessCardView::cardOutline(QSizeF size) { return cardShape(QRectF(QPointF(0, 0), size)); }

std::optional<QString> QuickAccessCardView::badgeText(const CaptureMedia& media)
{
    switch (media.kind()) {
    case CaptureMedia::Kind::screenshot:
        return std::nullopt;
    case CaptureMedia::Kind::video:
        // A video of unknown length is still marked as one, by the word in place of the duration.
        return media.duration ? *media.duration : L("VIDEO");
    case CaptureMedia::Kind::gif:
        return QStringLiteral("GIF");
    }
    return std::nullopt;
}

QString QuickAccessCardView::confirmationText() const
{
    return m_confirmed == QuickAccessCardModel::Confirmation::linkCopied ? L("Link copied")
                                                                         : L("Uploaded to Pelmot Cloud");
}

void QuickAccessCardView::send(QuickAccessCardModel::Action action) { m_model->perform(action); }

// Runs for any change of the model, without being told which. Plain properties are simply set
// again, but animations start only when a value differs from the copy kept here; otherwise an
// unrelated change would restart a running fade.
void QuickAccessCardView::modelChanged()
{
    const QuickAccessCardModel& model = *m_model;
    const bool screenshot = model.media().kind() == CaptureMedia::Kind::screenshot;
    m_copy->setText(L("Copy"));
    // Only the title changes: the button sends the save action in both states, and whoever
    // performs it has to tell them apart.
    m_save->setText(model.saved() ? L("Show") : L("Save"));
    m_close->setToolTip(L("Close"));
    m_pin->setToolTip(screenshot ? L("Pin to the screen") : QString());
    m_pin->setEnabled(screenshot);
    // A disabled button passes clicks on to the card, where a double click would open the file:
    // the invisible pin's corner keeps them.
    m_pin->setAttribute(Qt::WA_NoMousePropagation, !screenshot);
    // The cast holds because `round` in the constructor made this button; the same goes for the
    // upload button below.
    static_cast<RoundButton*>(m_annotate)->setSymbol(screenshot ? QStringLiteral("pencil") : QStringLiteral("scissors"));
    m_annotate->setToolTip(screenshot ? L("Annotate") : L("Edit video"));
    static_cast<RoundButton*>(m_upload)->setSymbol(model.uploaded() ? QStringLiteral("checkmark.icloud.fill")
                                                                    : QStringLiteral("icloud.and.arrow.up.fill"));
    // The button stays enabled when uploading is not possible, and a click still sends the upload
    // action.
    m_upload->setToolTip(model.canUpload() ? L("Upload to Pelmot Cloud") : L("Sign in to Pelmot Cloud to upload"));

    // During an upload the controls are hidden even under the pointer, since the overlay lets
    // clicks through and they would still be usable beneath it.
    const bool controlsShown = model.hovering() && !model.uploadProgress();
    for (QAbstractButton* button : {m_copy, m_save, m_close, m_pin, m_annotate, m_upload})
        button->setVisible(controlsShown);

    if (model.hovering() != m_wasHovering) {
        m_wasHovering = model.hovering();
        animateTo(m_hoverAnimation, m_hoverFraction, m_wasHovering ? 1 : 0);
    }
    // Compares only whether there is a confirmation: going from one kind straight to the other
    // changes the text without a new fade.
    if (model.confirmation().has_value() != m_wasConfirming) {
        m_wasConfirming = model.confirmation().has_value();
        animateTo(m_confirmationAnimation, m_confirmationFraction, m_wasConfirming ? 1 : 0);
    }
    // The confirmation fades out saying what it said.
    if (model.confirmation())
        m_confirmed = *model.confirmation();
    if (model.uploadProgress() != m_lastProgress) {
        // The first report of an upload is shown as it is; otherwise the ring would run from
        // wherever the previous upload left it. Later ones glide: after 0.2, a report of 0.5 moves
        // the ring on from the fraction shown by then.
        if (!m_lastProgress && model.uploadProgress())
            m_shownProgress = *model.uploadProgress();
        m_lastProgress = model.uploadProgress();
        if (m_lastProgress)
            animateTo(m_progressAnimation, m_shownProgress, *m_lastProgress);
    }
    // A new title, such as Show for Save, can change a pill's width, so the pills are centred
    // afresh.
    layoutControls();
    update();
    m_overlays->update();
}

void QuickAccessCardView::resizeEvent(QResizeEvent*)
{
    m_overlays->setGeometry(rect());
    m_overlays->raise();
    layoutControls();
}

void QuickAccessCardView::layoutControls()
{
    const QRect inner = rect().adjusted(controlInset, controlInset, -controlInset, -controlInset);
    const QSize copy = m_copy->sizeHint();
    const QSize save = m_save->sizeHint();
    const int columnHeight = copy.height() + 8 + save.height();
    // QRect's centre and its right and bottom edges lie on the last pixel inside, hence the added
    // 1 here and below. On a card 200 wide the centre is 99, corrected to 100; the inner right
    // edge is 191, so a 22-point button starts at 192 - 22 = 170 and leaves 8 points free.
    const int top = rect().center().y() + 1 - columnHeight / 2;
    m_copy->setGeometry(rect().center().x() + 1 - copy.width() / 2, top, copy.width(), copy.height());
    m_save->setGeometry(rect().center().x() + 1 - save.width() / 2, top + copy.height() + 8, save.width(), save.height());
    m_close->move(inner.topLeft());
    m_pin->move(inner.right() + 1 - m_pin->width(), inner.top());
    m_annotate->move(inner.left(), inner.bottom() + 1 - m_annotate->height());
    m_upload->move(inner.right() + 1 - m_upload->width(), inner.bottom() + 1 - m_upload->height());
}

void QuickAccessCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter);
    if (m_hoverFraction < 1)
        paintBadge(painter);
}

// Shared by the screen and the drag picture, so what belongs to both is painted here; the badge
// and the overlay stay out of the drag picture. The clip set here remains on the painter
// afterwards.
void QuickAccessCardView::paintCard(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(cardShape(rect()));
    // The card's tint lies over the desktop, which only a compositing manager shows through it;
    // without one the picture's see-through parts would show black, so the tint lies over a plate of
    // the theme's window colour.
    if (!platform::DesktopCompositing::isActive())
        painter.fillRect(rect(), palette().window());
    painter.fillRect(rect(), black(0.35));
    paintPreview(painter);
}

QPixmap QuickAccessCardView::dragImage()
{
    // Sized in device pixels, then told its ratio before the painter starts, so paintCard can work
    // in the card's own points: 200 by 150 at a ratio of 2 makes 400 by 300 pixels.
    QPixmap image(size() * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap's contents are undefined, and paintCard leaves the corners untouched.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCard(painter);
    return image;
}

void QuickAccessCardView::paintPreview(QPainter& painter)
{
    const std::optional<QImage>& thumbnail = m_model->thumbnail();
    if (!thumbnail) {
        painter.fillRect(rect(), black(0.3));
        // A still spinner: three dots, since nothing here keeps repainting while the file loads.
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.7));
        for (int i = -1; i <= 1; ++i)
            painter.drawEllipse(QPointF(rect().center()) + QPointF(i * 8, 0), 2.5, 2.5);
    } else {
        const QRectF target = aspectFill(thumbnail->size(), rect());
        painter.drawImage(target, *thumbnail);
        if (m_hoverFraction > 0) {
            // The blur is made on the first hover and kept while picture and target size stay the
            // same, so the frames of a fade do not scale the image again.
            if (m_blurredKey != thumbnail->cacheKey() || m_blurred.size() != target.size().toSize()) {
                m_blurred = blurred(*thumbnail, target.size().toSize());
                m_blurredKey = thumbnail->cacheKey();
            }
            // The blurred copy is laid over the sharp one, whose own opacity stays full, so the
            // card does not turn paler midway through the fade.
            painter.setOpacity(m_hoverFraction);
            painter.drawPixmap(target.topLeft(), m_blurred);
            painter.setOpacity(1);
        }
    }
    // Darkens the picture or its placeholder along with the hover: 0.125 halfway, 0.25 at the end,
    // nothing at rest.
    painter.fillRect(rect(), black(0.25 * m_hoverFraction));
}

void QuickAccessCardView::paintBadge(QPainter& painter)
{
    const auto text = badgeText(m_model->media());
    if (!text)
        return;
    QFont font = systemFont(10, QFont::DemiBold);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(*text) + 12, metrics.height() + 4);
    // This is the corner where the upload button appears, so the badge fades out as the hover
    // comes in.
    const QRectF capsule(width() - 8 - size.width(), height() - 8 - size.height(), size.width(), size.height());
    painter.setOpacity(1 - m_hoverFraction);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.65));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, *text);
    painter.setOpacity(1);
}

void QuickAccessCardView::mousePressEvent(QMouseEvent* event)
{
    // A press of another button disarms a drag, and none can start while an upload runs. The
    // position serves both the distance check and the drag's hot spot.
    m_dragArmed = event->button() == Qt::LeftButton && !m_model->uploadProgress();
    m_pressPosition = event->position().toPoint();
}

void QuickAccessCardView::mouseMoveEvent(QMouseEvent* event)
{
    // No release handler disarms the drag, so a plain click leaves it armed; the button check
    // keeps later moves from starting one.
    if (!m_dragArmed || !(event->buttons() & Qt::LeftButton))
        return;
    // Adds both axes: with a start distance of 10, a move of 6 across and 3 down is still part of
    // a click.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag, whose event loop could otherwise deliver another move that starts a
    // second one.
    m_dragArmed = false;
    startDrag();
}

void QuickAccessCardView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click arrives here and not in mousePressEvent, so whatever the
    // first press armed is dropped.
    m_dragArmed = false;
    // The upload overlay covers the card: nothing under it is opened.
    if (event->button() == Qt::LeftButton && !m_model->uploadProgress())
        send(QuickAccessCardModel::Action::open);
}

void QuickAccessCardView::startDrag()
{
    // The model hears of the drag a moment after it began, whatever became of it, and stays alive
    // for that call even when the card has been closed by then.
    QTimer::singleShot(dragEndedDelayMs, [model = m_model] { model->perform(QuickAccessCardModel::Action::dragEnded); });
    auto* data = new QMimeData;
    const QString path = m_model->media().url.toLocalFile();
    // An unreadable file, or a URL that is not local, leaves the data empty; the drag still runs
    // but offers no file.
    if (QFileInfo(path).isReadable())
        data->setUrls({m_model->media().url});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragImage());
    // The picture has the card's size in points, so the press position fits it unchanged and the
    // card stays under the pointer where it was grabbed.
    drag->setHotSpot(m_pressPosition);
    // exec() returns only when the drag is over and handles events meanwhile, which may delete the
    // card. After that no member may be touched, and neither the flag nor the signal below is
    // reached.
    QPointer<QuickAccessCardView> self(this);
    m_dragging = true;
    const Qt::DropAction result = drag->exec(Qt::CopyAction);
    if (!self)
        return;
    // The receiving program fetches the data only after the drop, often once the card is gone:
    // the drag then outlives the card, and the toolkit frees it when the receiver has finished.
    if (result != Qt::IgnoreAction)
        drag->setParent(nullptr);
    // Reset before the signal, so that its receivers find the drag already over.
    m_dragging = false;
    emit dragFinished();
}

} // namespace pelmot
