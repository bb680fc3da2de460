/*
 * Shows whether Pelmot has taken over the desktop's screenshot keys and lets a single button
 * switch between the two states. m_takenOver caches the answer of ScreenshotKeysTakeover; check()
 * refreshes it and showState() draws the texts, icon and button from it. Both button actions call
 * the take-over helper and then check(), so the card shows the state found afterwards rather than
 * assuming success. The shortcut store and the desktop's shortcuts are held by reference and must
 * outlive the card.
 */
#include "Quillmark/Settings/SystemKeysCard.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Shared/ShortcutStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmot {

namespace {
const QColor inForceGreen(52, 199, 89);

// Works on its own copy of the font. From a 10-point font, 11.5 gives about 8.8. The weight is set
// even when the caller leaves it out, so a bold font comes back normal.
QFont scaled(QFont font, qreal points, QFont::Weight weight = QFont::Normal)
{
    // Sizes are given against a 13-point body text, as everywhere in the settings window.
    font.setPointSizeF(font.pointSizeF() * points / 13.0);
    font.setWeight(weight);
    return font;
}
} // namespace

SystemKeysCard::SystemKeysCard(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, QWidget* parent)
    : QFrame(parent)
    , m_shortcuts(shortcuts)
    , m_system(system)
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_subtitle(new QLabel)
    , m_button(new QPushButton)
{
    setObjectName(QStringLiteral("systemKeysCard"));
    m_icon->setObjectName(QStringLiteral("systemKeysIcon"));
    m_icon->setFixedWidth(32);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("systemKeysTitle"));
    m_title->setFont(scaled(font(), 13, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_subtitle->setObjectName(QStringLiteral("systemKeysSubtitle"));
    m_subtitle->setFont(scaled(font(), 11.5));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_subtitle->setWordWrap(true);
    m_button->setObjectName(QStringLiteral("systemKeysButton"));
    // In a dialog, an auto-default button can be pressed by Return, which here would change the
    // desktop's keys unasked.
    m_button->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);
    layout->addWidget(m_icon);
    // The texts take the spare width, which keeps the button at the far end.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(m_button);

    // m_takenOver is read at the time of the click, so one connection serves both meanings of the
    // button.
    connect(m_button, &QPushButton::clicked, this, [this] { m_takenOver ? giveBack() : takeOver(); });
    connect(&m_shortcuts, &ShortcutStore::hotKeysChanged, this, &SystemKeysCard::check);
    // Gives the labels text to be measured by, in the state of the offer, since m_takenOver is
    // still false. The first real answer comes from check() when the card is shown.
    showState();
}

void SystemKeysCard::check()
{
    // Kept before the refresh, because only a change of state calls for refitting the window.
    const bool wasTakenOver = m_takenOver;
    m_takenOver = ScreenshotKeysTakeover::isApplied(m_shortcuts, m_system);
    // Drawn even when the state is the same: the assignments named in the subtitle, or whether the
    // desktop's shortcuts are available, may have changed.
    showState();
    // The two states' texts wrap to different heights, and the window is as tall as its pane.
    if (m_takenOver != wasTakenOver && isVisible())
        PrefLayout::refit();
}

// The card is connected only to the store's signal, so it calls check() itself to take in the
// desktop's side of the change as well.
void SystemKeysCard::takeOver()
{
    ScreenshotKeysTakeover::apply(m_shortcuts, m_system);
    check();
}

void SystemKeysCard::giveBack()
{
    ScreenshotKeysTakeover::giveBack(m_shortcuts, m_system);
    check();
}

void SystemKeysCard::showState()
{
    const QColor iconColour = m_takenOver ? inForceGreen : palette().color(QPalette::Highlight);
    m_icon->setPixmap(platform::Symbols::pixmap(
        QString::fromLatin1(m_takenOver ? "checkmark.circle.fill" : "keyboard.badge.ellipsis"), 24, iconColour, devicePixelRatioF()));
    if (m_takenOver) {
        m_title->setText(L("Pelmot uses the desktop’s screenshot keys"));
        m_subtitle->setText(L("The desktop’s screenshot keys are off. %@.", ScreenshotKeysTakeover::currentAssignments(m_shortcuts)));
        m_button->setText(L("Give the Keys Back"));
    } else {
        m_title->setText(L("Use the desktop’s screenshot keys for Pelmot"));
        // Where the desktop's own shortcuts are out of reach, taking their keys would only make
        // both ask for the same keys, so the offer is shown but cannot be taken.
        m_subtitle->setText(m_system.available() ? L("Turns off the desktop’s screenshot keys and gives %@ to Pelmot.", ScreenshotKeysTakeover::desktopKeys())
                                                 : L("This desktop does not let Pelmot turn its screenshot shortcuts off."));
        m_button->setText(L("Use Instead of System"));
    }
    // Keys already taken can be given back even when the desktop's shortcuts are reported as
    // unavailable; only the offer depends on that.
    m_button->setEnabled(m_takenOver || m_system.available());
    // The offer is the prominent, accent-filled button; giving the keys back is a plain one.
    QPalette buttonPalette = palette();
    if (!m_takenOver && m_button->isEnabled()) {
        buttonPalette.setColor(QPalette::Button, buttonPalette.color(QPalette::Highlight));
        buttonPalette.setColor(QPalette::ButtonText, buttonPalette.color(QPalette::HighlightedText));
    }
    // Set in both states. The palette starts afresh from the card's own, so the accent colours of
    // an earlier offer do not stay on the plain button.
    m_button->setPalette(buttonPalette);
}

void SystemKeysCard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    check();
}

// QFrame's own painting is not called, so the rounded box is the whole background.
void SystemKeysCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    QColor edge = fill;
    // Both colours are faint shades of the text colour, so the box darkens a light theme and
    // lightens a dark one.
    fill.setAlphaF(0.05);
    edge.setAlphaF(0.10);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // Half a point in, so the one-point stroke lies inside the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace pelmot
