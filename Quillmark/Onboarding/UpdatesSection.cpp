/*
 * Draws the update card and keeps it in step with the updater. The constructor builds the widgets
 * once, without their texts, and render() then fills them from the updater's current values, at
 * the start and again on each change signal. Clicks go straight to the updater, and what they
 * change comes back through those signals. When the state differs from the one last rendered, a
 * cover laid over the card is faded out. The size is announced only after control has returned to
 * the event loop.
 */
#include "Quillmark/Onboarding/UpdatesSection.h"

#include "Localization/L10n.h"
#include "Localization/RelativeTime.h"
#include "Platform/Symbols.h"
#include "Quillmark/Onboarding/Updater.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace pelmot {

namespace {
// A small turning arc for the states that wait on the network.
class Spinner : public QWidget {
public:
    // The arc turns 30 degrees every 80 ms, so a full turn takes 12 steps or 960 ms. The timer
    // runs only between the show and hide events, so a hidden spinner causes no wake-ups or
    // repaints.
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::PlaceholderText), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
        // angle makes the arc turn clockwise. The 3-pixel inset keeps the 2.5-wide pen inside the
        // widget.
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A cover in the colour behind the card, lifted over 0.2 s so that a new state fades in. The card
// has no opacity of its own to animate: Qt draws no graphics effect inside another, and the
// settings pane fades in through one, so an effect on the card would leave it undrawn.
class Veil final : public QWidget {
public:
    // The veil is a child of the card but not in its layout, so it has to follow the card's size
    // itself. It does so through an event filter, and it starts hidden until lift() is called.
    explicit Veil(QWidget* card)
        : QWidget(card)
    {
        setObjectName(QStringLiteral("veil"));
        // Without this the cover would swallow clicks meant for the button and the checkbox while
        // it fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        card->installEventFilter(this);
        m_lift.setDuration(200);
        m_lift.setEasingCurve(QEasingCurve::InOutQuad);
        // A cover of 0.7 lets the card show at 0.3, so the fade starts from a faint card instead
        // of an empty one.
        m_lift.setStartValue(0.7);
        m_lift.setEndValue(0.0);
        connect(&m_lift, &QVariantAnimation::valueChanged, this, [this](const QVariant& cover) {
            m_cover = cover.toDouble();
            update();
        });
        // Once the cover is fully clear the widget is hidden, so it is no longer painted over the
        // card.
        connect(&m_lift, &QVariantAnimation::finished, this, &QWidget::hide);
        hide();
    }

    // Restarts the fade from its beginning, also when an earlier one is still under way.
    void lift()
    {
        // start() does nothing on a running animation, so it is stopped first. Stopping midway
        // does not emit finished, so the veil is not hidden by it.
        m_lift.stop();
        // Set before show(), or the first paint could use the cover left from the last fade, which
        // ends at 0.
        m_cover = m_lift.startValue().toDouble();
        setGeometry(parentWidget()->rect());
        raise();
        show();
        m_lift.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The event is only observed; returning true would keep the resize from the card itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        // Over the card drawn on that colour, a cover of opacity 1 - o shows exactly what the card
        // drawn at opacity o would.
        QColor behind = window()->palette().color(window()->backgroundRole());
        behind.setAlphaF(float(m_cover));
        QPainter(this).fillRect(rect(), behind);
    }

private:
    QVariantAnimation m_lift;
    double m_cover = 0;
};

// The name points at a string literal, so it stays valid however long the value is kept.
struct StatusSymbol {
    const char* name;
    int pointSize;
    QColor color;
};

// Picks the icon for a state. The two states that wait on the network give nothing, which render()
// takes as the sign to show the spinner instead.
std::optional<StatusSymbol> statusSymbol(Updater::State state, const QPalette& palette)
{
    switch (state) {
    case Updater::State::idle:
        return StatusSymbol{"arrow.triangle.2.circlepath", 20, palette.color(QPalette::PlaceholderText)};
    case Updater::State::upToDate:
        return StatusSymbol{"checkmark.circle.fill", 24, QColor(0x34, 0xc7, 0x59)};
    case Updater::State::ready:
        return StatusSymbol{"arrow.down.circle.fill", 24, palette.color(QPalette::Highlight)};
    case Updater::State::failed:
        return StatusSymbol{"exclamationmark.triangle.fill", 22, QColor(0xff, 0x95, 0x00)};
    case Updater::State::checking:
    case Updater::State::downloading:
        return std::nullopt;
    }
    return std::nullopt;
}

// Makes one bulleted line. Plain text keeps any markup in the release notes from being
// interpreted, and the label belongs to the parent, which render() relies on when it clears old
// rows.
QLabel* noteRow(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("\u2022  ") + text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    return label;
}
} // namespace

// The updater is held by reference and must outlive the card.
UpdatesSection::UpdatesSection(Updater& updater, QWidget* parent)
    : QFrame(parent)
    , m_updater(updater)
{
    setObjectName(QStringLiteral("UpdatesSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* status = new QWidget(this);
    // The fixed square holds both the icon and the spinner, of which render() shows one at a time,
    // so the title does not shift when they swap.
    status->setFixedSize(28, 28);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(status);
    m_icon->setAlignment(Qt::AlignCenter);
    m_spinner = new Spinner(status);
    statusLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    statusLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    header->addWidget(status);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(13);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    // The title may be the update server's failure, the detail names its version.
    m_title->setTextFormat(Qt::PlainText);
    m_detail = new QLabel(this);
    QFont detailFont = m_detail->font();
    detailFont.setPointSize(11);
    m_detail->setFont(detailFont);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    header->addLayout(texts, 1);
    header->addSpacing(12);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("action"));
    header->addWidget(m_action);
    layout->addLayout(header);

    m_progress = new QProgressBar(this);
    // Matches the factor 1000 in render(): a progress of 0.4268 sets the bar to 426.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    layout->addWidget(m_progress);

    m_notes = new QFrame(this);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notesLayout = new QVBoxLayout(m_notes);
    m_notesLayout->setContentsMargins(12, 12, 12, 12);
    m_notesLayout->setSpacing(6);
    layout->addWidget(m_notes);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    m_automatic = new QCheckBox(this);
    QFont optionFont = m_automatic->font();
    optionFont.setPointSize(12);
    m_automatic->setFont(optionFont);
    layout->addWidget(m_automatic);

    // The button's job is decided at the moment of the click. As render() disables it while
    // checking or downloading, the second branch serves the idle, up-to-date and failed states.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_updater.state() == Updater::State::ready)
            m_updater.installAndRelaunch();
        else
            m_updater.check(true);
    });
    // render() also sets this box, and that emits toggled when the value changes. The comparison
    // keeps such a change from being written back to the updater it was just read from.
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_updater.automaticallyChecks())
            m_updater.setAutomaticallyChecks(on);
    });
    auto* veil = new Veil(this);
    connect(&m_updater, &Updater::stateChanged, this, [this, veil] {
        // A new figure while downloading moves the bar and the percentage; only another state fades in.
        const bool anotherState = m_updater.state() != m_shownState;
        // render() overwrites m_shownState, so the comparison has to be made before this call.
        render();
        if (anotherState)
            veil->lift();
        // Measured only after the new content has been laid out.
        QTimer::singleShot(0, this, [this] {
            updateGeometry();
            emit contentChanged();
        });
    });
    connect(&m_updater, &Updater::lastCheckChanged, this, &UpdatesSection::render);
    connect(&m_updater, &Updater::automaticallyChecksChanged, this, &UpdatesSection::render);
    render();
}

// The failed state shows the updater's own message; the other titles are localized here.
QString UpdatesSection::title() const
{
    switch (m_updater.state()) {
    case Updater::State::idle:
        return L("Software Update");
    case Updater::State::checking:
        return L("Checking for updates…");
    case Updater::State::upToDate:
        return L("Pelmot is up to date");
    case Updater::State::downloading:
        // Cutting off instead of rounding means 0.999 shows as 99%, and 100% appears only when the
        // progress reaches 1.
        return L("Downloading update… %d%%", static_cast<int>(std::trunc(m_updater.progress() * 100)));
    case Updater::State::ready:
        return L("Pelmot %@ is available", m_updater.readyVersion().value_or(QString()));
    case Updater::State::failed:
        return m_updater.failureMessage();
    }
    return {};
}

// A ready update takes precedence, then the time of the last check, and the installed version is
// named only when no check is on record. Checking and failed states follow the same order.
QString UpdatesSection::detail() const
{
    if (m_updater.state() == Updater::State::ready)
        return L("Downloaded and ready — Pelmot will restart to install it.");
    if (const auto& lastCheck = m_updater.lastCheck())
        return L("Last checked %@", RelativeTime::phrase(*lastCheck, QDateTime::currentDateTime()));
    return L("You have version %@.", m_updater.currentVersion());
}

// Splits the notes at a bar with a space on each side, so "a|b" stays one item. English notes are
// used only when the interface is English and the release has them; otherwise the general notes
// serve.
QStringList UpdatesSection::changes(const UpdateRelease& release)
{
    const QString& text = L10n::language() == AppLanguage::en && release.notesEn ? *release.notesEn : release.notes;
    QStringList items;
    for (const QString& piece : text.split(QStringLiteral(" | "))) {
        // Blank pieces are dropped: "Faster |  | Fixes" gives "Faster" and "Fixes", with no empty
        // bullet between them.
        if (const QString trimmed = piece.trimmed(); !trimmed.isEmpty())
            items.push_back(trimmed);
    }
    return items;
}

// Brings every part of the card in line with the updater. It can run any number of times, since it
// replaces the old content instead of adding to it.
void UpdatesSection::render()
{
    const Updater::State state = m_updater.state();
    m_shownState = state;
    const bool ready = state == Updater::State::ready;
    const auto symbol = statusSymbol(state, palette());
    m_icon->setVisible(symbol.has_value());
    // Hiding the spinner also stops its timer, through its hide event.
    m_spinner->setVisible(!symbol);
    if (symbol)
        m_icon->setPixmap(platform::Symbols::pixmap(QString::fromLatin1(symbol->name), symbol->pointSize, symbol->color,
                                                    devicePixelRatioF()));
    m_title->setText(title());
    m_detail->setText(detail());

    // "&" would mark a shortcut letter on a button; the text shows it as written.
    m_action->setText((ready ? L("Install & Relaunch") : L("Check for Updates")).replace(u'&', QStringLiteral("&&")));
    // While a check or download runs, the button cannot start another.
    m_action->setEnabled(state != Updater::State::checking && state != Updater::State::downloading);
    m_action->setDefault(ready);

    m_progress->setVisible(state == Updater::State::downloading);
    m_progress->setValue(static_cast<int>(m_updater.progress() * 1000));

    // takeAt() only detaches an item from the layout and deletes neither it nor its widget, so
    // both are deleted here. Without that, old rows would stay visible under the new ones.
    while (QLayoutItem* item = m_notesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Outside the ready state the list is empty, which hides the whole notes box further down.
    const QStringList notes = ready && m_updater.readyRelease() ? changes(*m_updater.readyRelease()) : QStringList();
    if (!notes.isEmpty()) {
        auto* heading = new QLabel(L("What's new").toUpper(), m_notes);
        QFont font = heading->font();
        font.setPointSize(11);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        heading->setForegroundRole(QPalette::PlaceholderText);
        m_notesLayout->addWidget(heading);
        for (const QString& line : notes)
            m_notesLayout->addWidget(noteRow(line, m_notes));
    }
    m_notes->setVisible(!notes.isEmpty());

    m_automatic->setText(L("Automatically check for updates every hour"));
    m_automatic->setChecked(m_updater.automaticallyChecks());

    const QColor text = palette().color(QPalette::WindowText);
    const QColor border = ready ? palette().color(QPalette::Highlight) : text;
    // Alpha runs from 0 to 255: 13 is about 5%, 26 about 10% and 128 about half, so a ready update
    // gets a clearly stronger border. The selectors use the object names set in the constructor;
    // renaming either there loses its style here.
    setStyleSheet(QStringLiteral("#UpdatesSection { background: rgba(%1, %2, %3, 13); border-radius: 12px; "
                                 "border: 1px solid rgba(%4, %5, %6, %7); } "
                                 "#notes { background: rgba(%1, %2, %3, 10); border-radius: 8px; border: none; }")
                      .arg(text.red()).arg(text.green()).arg(text.blue())
                      .arg(border.red()).arg(border.green()).arg(border.blue())
                      .arg(ready ? 128 : 26));
}

} // namespace pelmot
