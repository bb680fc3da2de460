#include "Quillmark/Selection/ScrollStartBar.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/ScrollingTips.h"
#include "Quillmark/Selection/SymbolLabel.h"
#include "Quillmark/Shared/ArrowPopover.h"

#include <QMouseEvent>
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
class ScrollStartBar::TipsPopover final : public ArrowPopover {
public:
    TipsPopover(QWidget& anchor, std::function<void()> closed)
        : ArrowPopover(&anchor, Look{.arrowHeight = arrowHeight, .arrowHalfWidth = arrowHalfWidth,
                                     .radius = popoverRadius, .edge = QColor(0, 0, 0, 50)})
        , m_anchor(&anchor)
        , m_closed(std::move(closed))
    {
        m_tips = new ScrollingTips(this);
        column()->addWidget(m_tips);
    }

    void open()
    {
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        const QScreen* screen = m_anchor->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 20, 1 << 20));
        // The wrapped texts decide the height at the tips' fixed width; the plate's edge takes a
        // pixel on every side.
        const QSize size(ScrollingTips::fixedWidth + 2, m_tips->heightForWidth(ScrollingTips::fixedWidth) + arrowHeight + 2);
        ArrowPopover::open(anchor, anchor.center().x(), Side::below, size, room);
    }

protected:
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
    ScrollingTips* m_tips;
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
