/*
 * Lays out the editor's bottom bar, with a zoom menu at the left, the drag pill in the middle and
 * share, pin and copy at the right. The bar carries out none of these actions itself: each click
 * is passed to the delegate, and is dropped while none is set. The zoom text is driven from
 * outside, through `setZoomPercent`.
 */
#include "AnnotateEditor/BottomBar.h"

#include "AnnotateEditor/DragPill.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace pelmot {

namespace {
// A choice without a percentage means fit, and reaches the delegate as an empty optional.
struct ZoomChoice {
    const char* title;
    std::optional<double> percent;
};
constexpr ZoomChoice zoomChoices[] = {
    {"Fit", std::nullopt},
    {"50%", 50},
    {"100%", 100},
    {"200%", 200},
};
} // namespace

BottomBar::BottomBar(QWidget* parent)
    : QWidget(parent), m_zoomButton(new QToolButton(this)), m_dragPill(new DragPill(this))
{
    setFixedHeight(height);
    m_zoomButton->setObjectName(QStringLiteral("zoom"));
    // A starting text only. Picking from the menu does not change it; `setZoomPercent` does.
    m_zoomButton->setText(QStringLiteral("100%"));
    m_zoomButton->setToolTip(L("Zoom"));
    m_zoomButton->setPopupMode(QToolButton::InstantPopup);
    m_zoomButton->setAutoRaise(true);
    m_zoomButton->setFixedWidth(76);
    QFont digits = m_zoomButton->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setWeight(QFont::Medium);
    m_zoomButton->setFont(digits);
    // Parented to the button because `setMenu` does not take ownership.
    auto* menu = new QMenu(m_zoomButton);
    for (const ZoomChoice& choice : zoomChoices) {
        // Only "Fit" is a word; the percentages read the same in every language.
        const QString title = choice.percent ? QString::fromLatin1(choice.title) : L("Fit");
        // The percentage is copied into the action, while the delegate is looked up at click time,
        // so it may be set or replaced after construction.
        menu->addAction(title, this, [this, percent = choice.percent] {
            if (m_delegate)
                m_delegate->bottomBarZoom(percent);
        });
    }
    m_zoomButton->setMenu(menu);

    m_dragPill->setFixedSize(m_dragPill->sizeHint());
    m_shareButton = button(QStringLiteral("square.and.arrow.up"), L("Share"), &BottomBar::shareClicked);
    QToolButton* pin = button(QStringLiteral("pin"), L("Pin to Screen"), &BottomBar::pinClicked);
    QToolButton* copy = button(QStringLiteral("doc.on.doc"), L("Copy (Ctrl+C)"), &BottomBar::copyClicked);

    // The equal stretches centre the pill in the space left between the zoom button and the
    // right-hand group, not in the bar as a whole.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(m_zoomButton);
    row->addStretch(1);
    row->addWidget(m_dragPill);
    row->addStretch(1);
    row->setSpacing(4);
    row->addWidget(m_shareButton);
    row->addWidget(pin);
    row->addWidget(copy);
}

QToolButton* BottomBar::button(const QString& symbol, const QString& title, void (BottomBar::*action)())
{
    auto* b = new QToolButton(this);
    b->setIcon(platform::Symbols::icon(symbol));
    // Falls back to the title as text when no icon is found, so the button is not blank. The
    // accessible name is set either way, as an icon alone says nothing to a screen reader.
    if (b->icon().isNull())
        b->setText(title);
    b->setAccessibleName(title);
    b->setToolTip(title);
    b->setAutoRaise(true);
    b->setMinimumWidth(30);
    connect(b, &QToolButton::clicked, this, action);
    return b;
}

void BottomBar::setDelegate(BottomBarDelegate* delegate)
{
    // The pill keeps its own delegate, so both have to change together. Null disconnects the bar's
    // own actions.
    m_delegate = delegate;
    m_dragPill->setDelegate(delegate);
}

void BottomBar::setZoomPercent(double percent)
{
    // Rounded to a whole number: 66.7 shows as "67%".
    m_zoomButton->setText(QStringLiteral("%1%").arg(std::llround(percent)));
}

QString BottomBar::zoomTitle() const { return m_zoomButton->text(); }

void BottomBar::shareClicked()
{
    // Hands over the button too, which is why share is kept in a member while pin and copy are
    // not.
    if (m_delegate)
        m_delegate->bottomBarShare(m_shareButton);
}

void BottomBar::pinClicked()
{
    if (m_delegate)
        m_delegate->bottomBarPin();
}

void BottomBar::copyClicked()
{
    if (m_delegate)
        m_delegate->bottomBarCopy();
}

void BottomBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background goes first, as it would cover the one-pixel line along the top edge.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, 0, width(), 1), palette().color(QPalette::Mid));
}

} // namespace pelmot
