#include "Quillmark/Settings/SettingsTabController.h"

#include "Localization/L10n.h"
#include "Platform/FloatingWindows.h"
#include "Platform/ScreenFit.h"
#include "Platform/Symbols.h"
#include "Quillmark/Settings/PrefLayout.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace pelmot {

namespace {
constexpr int animationMilliseconds = 220;

// The keys that move between the tabs of a tabbed window on this desktop, and which way.
constexpr struct {
    QKeyCombination keys;
    int step;
} tabKeys[] = {
    {Qt::CTRL | Qt::Key_Tab, 1},
    {Qt::CTRL | Qt::Key_PageDown, 1},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
    {Qt::CTRL | Qt::Key_PageUp, -1},
};

// Widgets have no opacity of their own; the fade goes through an effect kept on the pane. It is
// switched on only while the pane fades: a pane at rest is drawn directly, which costs no off-screen
// copy of it on every repaint.
QGraphicsOpacityEffect* fadeEffect(QWidget* pane)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pane->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(pane);
        pane->setGraphicsEffect(effect);
    }
    return effect;
}

void finishFade(QWidget* pane)
{
    QGraphicsOpacityEffect* effect = fadeEffect(pane);
    effect->setOpacity(1);
    effect->setEnabled(false);
}

// A pane taller than the screen leaves scrolls in the window.
QScrollArea* scrolling(QWidget* pane)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(pane);
    return scroll;
}

QWidget* paneIn(QWidget* page)
{
    auto* scroll = qobject_cast<QScrollArea*>(page);
    return scroll ? scroll->widget() : nullptr;
}
} // namespace

SettingsTabController::SettingsTabController(QWidget* parent)
    : KeptWindow(parent)
    , m_toolBar(new QToolBar)
    , m_tabs(new QActionGroup(this))
    , m_stack(new QStackedWidget)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(19, 19));
    m_toolBar->setMovable(false);
    // Ten tabs share the fixed pane width, so the buttons keep only a little air around them.
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; } QToolButton { padding: 2px 1px; margin: 0px; font-size: %1pt; }")
                                 .arg(QApplication::font().pointSizeF() * 0.85));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar, 0, Qt::AlignHCenter);
    layout->addWidget(m_stack, 1);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    platform::ScreenFit::watch(*this);
    platform::FloatingWindows::openAbovePanels(*this);
    // Wherever the focus is in the pane, so that every tab is in the keyboard's reach.
    for (const auto& [keys, step] : tabKeys)
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, [this, step = step] {
            const int count = m_stack->count();
            if (count > 0)
                select((m_stack->currentIndex() + step + count) % count);
        });
}

void SettingsTabController::add(const QString& label, const QString& symbol, std::function<QWidget*()> makePane)
{
    m_stack->addWidget(new QWidget);
    m_makers.push_back(std::move(makePane));
    QAction* tab = m_toolBar->addAction(platform::Symbols::icon(symbol, 19), label);
    tab->setCheckable(true);
    tab->setToolTip(label);
    m_tabs->addAction(tab);
    const int index = m_stack->count() - 1;
    connect(tab, &QAction::triggered, this, [this, index] { select(index); });
    if (index == 0)
        select(0);
}

QStringList SettingsTabController::labels() const
{
    QStringList labels;
    for (QAction* tab : m_tabs->actions())
        labels << tab->text();
    return labels;
}

int SettingsTabController::selectedIndex() const { return m_stack->currentIndex(); }

QWidget* SettingsTabController::pane(int index)
{
    if (index < 0 || index >= m_stack->count())
        return nullptr;
    if (!m_makers[size_t(index)])
        return paneIn(m_stack->widget(index));
    QWidget* made = std::exchange(m_makers[size_t(index)], nullptr)();
    made->setFixedWidth(PrefLayout::width());
    // Selecting a tab makes its pane before showing it, so no stand-in is ever seen.
    QWidget* standIn = m_stack->widget(index);
    m_stack->insertWidget(index, scrolling(made));
    made->installEventFilter(this);
    m_stack->removeWidget(standIn);
    delete standIn;
    return made;
}

void SettingsTabController::select(int index)
{
    if (index < 0 || index >= m_stack->count())
        return;
    m_tabs->actions().at(index)->setChecked(true);
    if (index == m_stack->currentIndex() && isVisible())
        return;
    QWidget* incoming = pane(index);
    fadeEffect(incoming)->setOpacity(0);
    fadeEffect(incoming)->setEnabled(true);
    m_stack->setCurrentIndex(index);
    setWindowTitle(m_tabs->actions().at(index)->text());
    resize(measure(incoming), incoming, isVisible());
}

bool SettingsTabController::selectNamed(const QString& name)
{
    const QString localized = L(TextContext{"tab"}, name);
    const QStringList names = labels();
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == name || names[i] == localized) {
            select(i);
            return true;
        }
    return false;
}

void SettingsTabController::fitWindow(bool animated)
{
    QWidget* selected = paneIn(m_stack->currentWidget());
    if (!selected)
        return;
    resize(measure(selected), nullptr, animated && isVisible());
    setWindowTitle(m_tabs->actions().at(m_stack->currentIndex())->text());
}

bool SettingsTabController::eventFilter(QObject* watched, QEvent* event)
{
    // Whatever changes inside the shown pane (a row that appears, a note that wraps anew) reaches
    // the pane as a request to lay it out again, which it has answered by the next turn.
    if (event->type() == QEvent::LayoutRequest && watched == paneIn(m_stack->currentWidget()) && !m_fitAsked) {
        m_fitAsked = true;
        QTimer::singleShot(0, this, [this] {
            m_fitAsked = false;
            fitWindow(true);
        });
    }
    return KeptWindow::eventFilter(watched, event);
}

int SettingsTabController::measure(QWidget* pane)
{
    pane->ensurePolished();
    if (QLayout* layout = pane->layout()) {
        layout->activate();
        if (layout->hasHeightForWidth())
            return layout->totalHeightForWidth(PrefLayout::width());
    }
    return int(std::ceil(pane->sizeHint().height()));
}

void SettingsTabController::resize(int paneHeight, QWidget* fading, bool animated)
{
    const int chrome = m_toolBar->sizeHint().height();
    const QSize room = platform::ScreenFit::contentRoom(*this);
    // A pane taller than the room scrolls, with its scroll bar beside it rather than over it.
    const bool scrolls = chrome + paneHeight > room.height();
    const int scrollBar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const QSize target = QSize(PrefLayout::width() + scrollBar, chrome + paneHeight).boundedTo(room);
    // A fit to where the window already is, or is on its way to, changes nothing.
    const QSize heading = m_heightAnimation ? m_heightAnimation->endValue().toSize() : size();
    if (!fading && target == heading && (animated || !m_heightAnimation))
        return;
    // The latest fit decides: several asked within one turn (a sign-in's waiting box goes, then its
    // failure shows) would otherwise run side by side, and whichever happened to end last would
    // set the height.
    if (m_heightAnimation)
        m_heightAnimation->stop();
    if (!animated) {
        // Top-level widgets keep their top-left corner when their size changes.
        setFixedSize(target);
        if (fading)
            finishFade(fading);
        return;
    }
    auto* height = new QVariantAnimation(this);
    height->setDuration(animationMilliseconds);
    height->setEasingCurve(QEasingCurve::InOutQuad);
    height->setStartValue(size());
    height->setEndValue(target);
    connect(height, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setFixedSize(value.toSize()); });
    m_heightAnimation = height;
    height->start(QAbstractAnimation::DeleteWhenStopped);
    if (fading) {
        auto* fade = new QPropertyAnimation(fadeEffect(fading), "opacity", this);
        fade->setDuration(animationMilliseconds);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        fade->setEndValue(1.0);
        connect(fade, &QAbstractAnimation::finished, fading, [fading] { finishFade(fading); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

} // namespace pelmot
