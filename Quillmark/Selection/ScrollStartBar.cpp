#include "Quillmark/Selection/ScrollStartBar.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/ScrollingTips.h"
#include "Quillmark/Selection/SymbolLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace pelmot {

namespace {

constexpr int helpSide = 22;
constexpr int arrowHeight = 8;
constexpr int arrowHalfWidth = 9;
constexpr int popoverRadius = 10;

CapsuleStyle helpStyle()
{
    return CapsuleStyle{
        .fill = QColor::fromRgbF(0.9, 0.9, 0.9),
        .foreground = QColor::fromRgbF(0, 0, 0, 0.8),
        .font = capsuleFont(11, QFont::Bold),
    };
}

} // namespace

// The tips in a popup whose arrow points at the help button: below the button when there is room,
// above it otherwise. A click anywhere else closes it.
class ScrollStartBar::TipsPopover final : public QWidget {
public:
    TipsPopover(QWidget& anchor, std::function<void()> closed)
        : QWidget(&anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
        , m_anchor(&anchor)
        , m_closed(std::move(closed))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        m_column = new QVBoxLayout(this);
        m_column->setSpacing(0);
        m_tips = new ScrollingTips(this);
        m_column->addWidget(m_tips);
    }

    void open()
    {
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        const QScreen* screen = m_anchor->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 20, 1 << 20));
        // The wrapped texts decide the height at the tips' fixed width.
        const QSize size(ScrollingTips::fixedWidth, m_tips->heightForWidth(ScrollingTips::fixedWidth) + arrowHeight);
        m_below = anchor.bottom() + 1 + size.height() <= room.bottom() + 1 || anchor.top() - size.height() < room.top();
        m_column->setContentsMargins(0, m_below ? arrowHeight : 0, 0, m_below ? 0 : arrowHeight);
        int x = anchor.center().x() - size.width() / 2;
        x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
        const int y = m_below ? anchor.bottom() + 1 : anchor.top() - size.height();
        m_arrowX = anchor.center().x() - x;
        setGeometry(QRect(QPoint(x, y), size));
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, m_below ? arrowHeight : 0.5, -0.5, m_below ? -0.5 : -arrowHeight);
        QPainterPath path;
        path.addRoundedRect(body, popoverRadius, popoverRadius);
        QPainterPath arrow;
        const double edge = m_below ? body.top() : body.bottom();
        const double tip = m_below ? 0.5 : height() - 0.5;
        arrow.moveTo(m_arrowX - arrowHalfWidth, edge);
        arrow.lineTo(m_arrowX, tip);
        arrow.lineTo(m_arrowX + arrowHalfWidth, edge);
        arrow.closeSubpath();
        path = path.united(arrow);
        painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawPath(path);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A click on the help button closes the tips here; handing it on as well would reopen them.
        const QPoint onAnchor = m_anchor->mapFromGlobal(event->globalPosition().toPoint());
        setAttribute(Qt::WA_NoMouseReplay, m_anchor->rect().contains(onAnchor));
        QWidget::mousePressEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        m_closed();
    }

private:
    QWidget* m_anchor;
    std::function<void()> m_closed;
    QVBoxLayout* m_column;
    ScrollingTips* m_tips;
    bool m_below = true;
    int m_arrowX = 0;
};

ScrollStartBar::ScrollStartBar(AllInOneModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_start = new LightPill([this] { m_model.perform(AllInOneAction::scrolling); },
                            new SymbolLabel(QStringLiteral("arrow.down"), L("Start Capture")), this);
    m_start->setObjectName(QStringLiteral("startCapture"));
    auto* questionMark = new SymbolLabel(QStringLiteral("questionmark"), QString());
    questionMark->setLayoutSize(QSize(helpSide, helpSide));
    m_help = new CapsuleButton(helpStyle(), questionMark, [this] { toggleHelp(); }, this);
    m_help->setObjectName(QStringLiteral("help"));
    setCursor(Qt::ArrowCursor);
    setFixedHeight(barHeight);
}

// The tips tell this bar when they close, so they go while the bar is still whole.
ScrollStartBar::~ScrollStartBar() { delete m_tips; }

QWidget* ScrollStartBar::tipsWindow() const { return m_tips; }

QSize ScrollStartBar::sizeHint() const
{
    return QSize(std::max({leastWidth, m_start->sizeHint().width(), helpSide}), barHeight);
}

void ScrollStartBar::resizeEvent(QResizeEvent*)
{
    const QSize pill = m_start->sizeHint();
    m_start->setGeometry((width() - pill.width()) / 2, (height() - pill.height()) / 2, pill.width(), pill.height());
    m_help->setGeometry(width() - helpSide, (height() - helpSide) / 2, helpSide, helpSide);
}

void ScrollStartBar::toggleHelp()
{
    m_showHelp = !m_showHelp;
    if (m_showHelp)
        openTips();
    else if (m_tips)
        m_tips->hide();
}

void ScrollStartBar::openTips()
{
    if (!m_tips)
        m_tips = new TipsPopover(*m_help, [this] { m_showHelp = false; });
    m_tips->open();
}

} // namespace pelmot
