/*
 * Builds the recording toolbar as two stacked dark plates and ties their controls to the model and
 * its settings. The upper plate sets what and how to record, the lower one starts a GIF or a
 * video. A toggle or a chosen microphone goes through change into the settings store, whose
 * valueChanged signal runs refresh, and that redraws the buttons from the stored values. The
 * model's rectChanged runs offerRecording, which enables the lower plate only for an area with a
 * size.
 */
#include "Quillmark/Recording/RecordToolbar.h"

#include "CaptureKit/AreaPreset.h"
#include "CaptureKit/CaptureSettings.h"
#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyLabels.h"
#include "Platform/Symbols.h"
#include "Quillmark/Recording/RecordingSettingsPopover.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/SelectionSizeFields.h"
#include "Quillmark/Shared/ArrowPopover.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/TabularDigits.h"
#include "Quillmark/Shared/VirtualKeys.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelmot {

namespace {

constexpr int toolbarWidth = 300;
constexpr int rowHeight = 46;
constexpr int recordRowHeight = 44;
constexpr int symbolSize = 15;

// The ratios and sizes of a recording, fixed here rather than shared with the screenshot presets:
// screen videos have their own usual shapes.
constexpr AreaPreset ratioPresets[] = {AreaPreset::aspect(16, 9), AreaPreset::aspect(4, 3), AreaPreset::aspect(1, 1),
                                       AreaPreset::aspect(3, 4), AreaPreset::aspect(9, 16)};
constexpr AreaPreset sizePresets[] = {AreaPreset::size(1920, 1080), AreaPreset::size(1280, 720),
                                      AreaPreset::size(1080, 1080), AreaPreset::size(1080, 1920),
                                      AreaPreset::size(800, 600),   AreaPreset::size(640, 480)};

// White at about three quarters opacity (191 of 255), for the symbols of whatever is switched off.
const QColor offColor(255, 255, 255, 191);

QColor accentColor(const QWidget& widget) { return widget.palette().color(QPalette::Highlight); }

// The toolbar is dark whatever the desktop's theme; its menus and popover follow it.
QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(33, 33, 33));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(24, 24, 24));
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 44));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(52, 52, 52));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(44, 44, 44));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    // The calls above set their colour for all states at once, so these disabled shades must come
    // after them or they would be overwritten with plain white.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    return palette;
}

// The last rule hides the small arrow Qt draws on a button that has a menu, which would crowd the
// symbol.
const QString plainButtonStyle = QStringLiteral(
    "QToolButton, QPushButton { border: none; background: transparent; color: white; }"
    "QToolButton:pressed, QPushButton:pressed { background: rgba(255,255,255,18); }"
    "QToolButton::menu-indicator { image: none; width: 0; }");

// The rounded dark plate behind each of the two panels.
QWidget* panel(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    // Fixed here rather than only on the toolbar, so that the size hint the overlay places it by
    // is its real width.
    widget->setFixedWidth(toolbarWidth);
    widget->setObjectName(QStringLiteral("panel"));
    widget->setAttribute(Qt::WA_StyledBackground);
    // A style sheet also reaches the widgets inside, so the rule names the plate by its object
    // name; without the selector the border and round corners would apply to the controls on it
    // too.
    widget->setStyleSheet(QStringLiteral("#panel { background: rgba(33,33,33,245); border: 1px solid rgba(255,255,255,20);"
                                         " border-radius: 12px; }"));
    return widget;
}

QWidget* line(Qt::Orientation orientation)
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_StyledBackground);
    // A divider's grey with a faint white over it, as the dark panels draw their rules.
    widget->setStyleSheet(orientation == Qt::Horizontal ? QStringLiteral("background: rgba(255,255,255,26);")
                                                        : QStringLiteral("background: rgba(255,255,255,15);"));
    // Only the thickness is fixed; the layout the rule is put into stretches its length.
    if (orientation == Qt::Horizontal)
        widget->setFixedHeight(1);
    else
        widget->setFixedWidth(1);
    return widget;
}

// Wraps a control so the cells of a row share what fixed items leave; a control that grows fills
// its cell, any other sits in its middle.
QWidget* cell(QWidget* content)
{
    auto* wrapper = new QWidget;
    // Expanding is what row looks for when it hands out stretch, so a wrapped control takes a
    // share of the width even if the control itself stays small.
    wrapper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding)
        layout->addWidget(content);
    else
        layout->addWidget(content, 0, Qt::AlignCenter);
    return wrapper;
}

// Lays items side by side without gaps. Expanding ones share the width that the others leave: five
// expanding controls and four 1 px rules on a 300 px plate get (300 - 4) / 5, about 59 px each.
// The items come without a parent and get one when the layout takes them.
QWidget* row(std::initializer_list<QWidget*> items)
{
    auto* widget = new QWidget;
    widget->setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* item : items)
        layout->addWidget(item, item->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
    return widget;
}

// A menu of the toolbar, dark like it.
QMenu* darkMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // A menu is a window of its own and does not inherit the toolbar's palette, so it is given the
    // dark one here.
    menu->setPalette(darkPalette(menu->palette()));
    return menu;
}

// Makes a flat button that shows one symbol. The colour is baked into the pixmap, so a change of
// state needs a new icon, which refresh sets.
QToolButton* symbolButton(const QString& name, const QString& symbol, const QColor& color, const QString& help)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(platform::Symbols::pixmap(symbol, symbolSize, color));
    button->setIconSize(QSize(symbolSize, symbolSize));
    button->setToolTip(help);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(plainButtonStyle);
    return button;
}

// The label lets the mouse through, so a press on the title or shortcut of a record row lands on
// the button beneath it.
QLabel* passiveLabel(const QString& text, const QString& style)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

RecordToolbar::RecordToolbar(AllInOneModel& model, QWidget* parent, MicrophoneList microphones)
    : QWidget(parent)
    , m_model(model)
    , m_microphones(std::move(microphones))
{
    // The palette must be in place before refresh runs, since the accent of the switched-on
    // symbols is read from its Highlight colour.
    setPalette(darkPalette(palette()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Both panels must be built before the calls at the end of the constructor: refresh uses the
    // microphone button and the toggles made by the first, offerRecording the plate and effect
    // made by the second.
    layout->addWidget(controlsPanel());
    layout->addWidget(recordPanel());

    if (m_model.settings)
        connect(m_model.settings, &SettingsStore::valueChanged, this, &RecordToolbar::refresh);
    connect(&m_model, &AllInOneModel::rectChanged, this, &RecordToolbar::offerRecording);
    // The signals tell only of later changes, so the first state of the buttons and of the lower
    // plate is set by hand.
    refresh();
    offerRecording();
    adjustSize();
}

RecordToolbar::~RecordToolbar() = default;

QWidget* RecordToolbar::controlsPanel()
{
    QWidget* plate = panel(this);
    auto* layout = new QVBoxLayout(plate);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row({cell(settingsButton()), line(Qt::Vertical), sizeGroup(), line(Qt::Vertical), cell(aspectMenu())}));
    layout->addWidget(line(Qt::Horizontal));
    // The microphone button sits centred in a cell, while the toggles expand themselves and can be
    // pressed over their whole share of the row.
    layout->addWidget(row({cell(microphoneMenu()), line(Qt::Vertical),
                           toggle("speaker.wave.2.fill", "speaker.slash", "Record computer audio", &CaptureSettings::recordSystemAudio),
                           line(Qt::Vertical),
                           toggle("video.fill", "video.slash", "Show camera", &CaptureSettings::recordCamera),
                           line(Qt::Vertical),
                           toggle("cursorarrow.click.2", "cursorarrow", "Highlight clicks", &CaptureSettings::highlightClicks),
                           line(Qt::Vertical),
                           toggle("command.square.fill", "command.square", "Show keystrokes", &CaptureSettings::showKeystrokes)}));
    return plate;
}

QWidget* RecordToolbar::recordPanel()
{
    QWidget* plate = panel(this);
    m_recordPanel = plate;
    // The effect fades the plate with everything on it as one; offerRecording sets its strength.
    // The plate owns it.
    m_recordPanel->setGraphicsEffect(new QGraphicsOpacityEffect(m_recordPanel));
    auto* layout = new QVBoxLayout(plate);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The key names are only written on the rows as a hint; the toolbar itself binds no keys to
    // them.
    const QString returnName = platform::KeyLabels::fixedName(VirtualKey::returnKey);
    layout->addWidget(recordRow(QStringLiteral("GIF"), L("Record GIF"),
                                platform::KeyLabels::combination(platform::CarbonModifiers::option, returnName),
                                [this] { m_model.record(true); }));
    layout->addWidget(line(Qt::Horizontal));
    layout->addWidget(recordRow(std::nullopt, L("Record Video"), returnName, [this] { m_model.record(false); }));
    return plate;
}

QWidget* RecordToolbar::settingsButton()
{
    m_settingsButton = symbolButton(QStringLiteral("settings"), QStringLiteral("slider.vertical.3"), Qt::white, L("Recording settings"));
    // An expanding button fills its cell, so the whole corner of the toolbar can be pressed and
    // not just the symbol.
    m_settingsButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_settingsButton, &QToolButton::clicked, this, &RecordToolbar::toggleSettings);
    return m_settingsButton;
}

QWidget* RecordToolbar::sizeGroup()
{
    auto* group = new QWidget;
    auto* layout = new QHBoxLayout(group);
    // The group keeps its natural width of 152 px plus the multiplication sign: margins 20, fields
    // 92, whole-screen button 22 and three gaps of 6. The cells on either side split the rest of
    // the row.
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);
    const auto sizeField = [group] {
        auto* field = new QLineEdit(group);
        field->setFixedSize(46, 24);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(TabularDigits::font(field->font()));
        field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(0,0,0,89); border: none; border-radius: 5px;"
                                            " color: white; font-size: 13px; font-weight: 500; }"));
        return field;
    };
    m_width = sizeField();
    m_width->setObjectName(QStringLiteral("width"));
    m_height = sizeField();
    m_height->setObjectName(QStringLiteral("height"));
    new SelectionSizeFields(m_model, m_width, m_height);

    auto* wholeScreen = new QToolButton(group);
    wholeScreen->setObjectName(QStringLiteral("wholeScreen"));
    wholeScreen->setIcon(platform::Symbols::pixmap(QStringLiteral("arrow.up.left.and.arrow.down.right"), 10, Qt::white));
    wholeScreen->setIconSize(QSize(10, 10));
    wholeScreen->setFixedSize(22, 22);
    wholeScreen->setToolTip(L("Record the whole screen"));
    wholeScreen->setCursor(Qt::ArrowCursor);
    wholeScreen->setStyleSheet(QStringLiteral("QToolButton { border: none; background: rgba(255,255,255,20); border-radius: 5px; }"
                                              "QToolButton:pressed { background: rgba(255,255,255,45); }"));
    connect(wholeScreen, &QToolButton::clicked, this, [this] { m_model.fullscreen(); });

    layout->addWidget(m_width);
    layout->addWidget(passiveLabel(QStringLiteral("×"), QStringLiteral("color: rgba(255,255,255,140);")));
    layout->addWidget(m_height);
    layout->addWidget(wholeScreen);
    return group;
}

QWidget* RecordToolbar::aspectMenu()
{
    QToolButton* button = symbolButton(QStringLiteral("presets"), QStringLiteral("crop"), Qt::white, L("Aspect ratio and size presets"));
    // A press opens the menu at once; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    QMenu* menu = darkMenu(button);
    // No value means no fixed ratio, so this entry lifts one chosen earlier from the list below.
    menu->addAction(L("Freeform"), this, [this] { m_model.setAspect(std::nullopt); });
    menu->addSeparator();
    // A ratio entry passes on only width divided by height, so 16:9 becomes about 1.78 and 9:16
    // becomes 0.5625. The preset is copied into the handler, as is the size in the next loop.
    for (const AreaPreset& ratio : ratioPresets)
        menu->addAction(ratio.title(), this, [this, ratio] { m_model.setAspect(double(ratio.width) / double(ratio.height)); });
    menu->addSeparator();
    // These entries ask for an exact width and height and, unlike the ratios, set no aspect.
    for (const AreaPreset& size : sizePresets)
        menu->addAction(size.title(), this, [this, size] { m_model.resize(Size{double(size.width), double(size.height)}); });
    button->setMenu(menu);
    return button;
}

QWidget* RecordToolbar::microphoneMenu()
{
    m_microphoneButton = symbolButton(QStringLiteral("microphone"), QStringLiteral("mic.slash"), offColor, L("Microphone"));
    m_microphoneButton->setPopupMode(QToolButton::InstantPopup);
    QMenu* menu = darkMenu(m_microphoneButton);
    // Built as it opens, so a microphone plugged in meanwhile is offered.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillMicrophoneMenu(*menu); });
    m_microphoneButton->setMenu(menu);
    return m_microphoneButton;
}

// Fills the menu afresh from the stored settings and the microphones present now, and ticks the
// one in use. The first entry switches the microphone off and leaves the stored device ID alone,
// so the earlier choice is still there when recording it is switched on again.
void RecordToolbar::fillMicrophoneMenu(QMenu& menu)
{
    // Clearing deletes the entries of the last opening; without it the list would grow by a full
    // set each time.
    menu.clear();
    const bool on = flag(&CaptureSettings::recordMicrophone);
    const std::optional<QString> stored = m_model.settings ? m_model.settings->value().microphoneDeviceID : std::nullopt;
    QAction* off = menu.addAction(L("Don’t record microphone"), this, [this] {
        change([](CaptureSettings& settings) { settings.recordMicrophone = false; });
    });
    const QIcon checkmark(platform::Symbols::pixmap(QStringLiteral("checkmark"), 14, menu.palette().color(QPalette::WindowText)));
    if (!on)
        off->setIcon(checkmark);
    menu.addSeparator();
    const platform::AudioInputs inputs = m_microphones();
    // With the microphone on, the stored device wins over the system's default. A stored device
    // that is unplugged matches no entry, so nothing is ticked; with the microphone off the value
    // is empty and equals no device either.
    const std::optional<QString> chosen = on ? (stored ? stored : inputs.defaultID) : std::nullopt;
    for (const platform::AudioInput& device : inputs.devices) {
        // The handler holds its own copy of the ID, because the device list is gone by the time an
        // entry is chosen.
        QAction* item = menu.addAction(LiteralText::title(device.name), this, [this, id = device.id] {
            change([](CaptureSettings& settings) { settings.recordMicrophone = true; });
            // The choice is kept by ID and not by position, since the list may differ the next
            // time it is built.
            change([&id](CaptureSettings& settings) { settings.microphoneDeviceID = id; });
        });
        if (chosen == device.id)
            item->setIcon(checkmark);
    }
}

// Makes a button that flips one yes-or-no setting, picked by a member pointer so that one function
// serves all four. The help text serves as object name and, localized, as tooltip. The button
// starts with its off symbol until refresh first reads the setting.
QWidget* RecordToolbar::toggle(const char* onSymbol, const char* offSymbol, const char* help, bool CaptureSettings::*field)
{
    QToolButton* button = symbolButton(QString::fromLatin1(help), QString::fromLatin1(offSymbol), offColor, L(help));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The click changes only the setting. The symbol follows through valueChanged and refresh, so
    // the button shows what is stored, also when the setting is changed elsewhere.
    connect(button, &QToolButton::clicked, this, [this, field] {
        change([field](CaptureSettings& settings) { settings.*field = !(settings.*field); });
    });
    // refresh goes through this list, so a toggle left out of it would keep its off symbol. The
    // symbol names are kept for later use and must outlive the toolbar, as the string literals
    // passed in do.
    m_toggles.push_back({button, onSymbol, offSymbol, field});
    return button;
}

// Makes one full-width button that starts a recording, with its contents laid out inside it. A row
// given an icon text shows it as a white badge and is named for the GIF; one without shows the
// camera symbol and is named for the video.
QWidget* RecordToolbar::recordRow(std::optional<QString> icon, const QString& title, const QString& shortcut,
                                  std::function<void()> action)
{
    auto* button = new QPushButton;
    button->setObjectName(icon ? QStringLiteral("recordGIF") : QStringLiteral("recordVideo"));
    button->setFixedHeight(recordRowHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::ArrowCursor);
    // A click here leaves the keyboard focus where it was, for example in a size field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(plainButtonStyle);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);

    QLabel* slot = icon ? passiveLabel(*icon, QStringLiteral("background: white; color: black; border-radius: 3px;"
                                                             " font-size: 9px; font-weight: 900; padding: 1px 3px;"))
                        : passiveLabel(QString(), QString());
    if (!icon)
        slot->setPixmap(platform::Symbols::pixmap(QStringLiteral("video.fill"), 14, Qt::white));
    auto* slotBox = new QWidget;
    // The badge and the camera symbol differ in width; a slot of fixed width makes both titles
    // start at the same place, 14 + 26 + 10 = 50 px from the left edge.
    slotBox->setFixedWidth(26);
    slotBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* slotLayout = new QHBoxLayout(slotBox);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(slot, 0, Qt::AlignCenter);

    layout->addWidget(slotBox);
    layout->addWidget(passiveLabel(title, QStringLiteral("color: white; font-size: 14px; font-weight: 600;")));
    // The stretch takes up the free width and pushes the shortcut to the right edge.
    layout->addStretch(1);
    layout->addWidget(passiveLabel(shortcut, QStringLiteral("color: rgba(255,255,255,140); font-size: 13px;")));
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

void RecordToolbar::offerRecording()
{
    // An area with no width or height lies on no display: recording it could only fail.
    const bool recordable = !m_model.rect().isEmpty();
    // Disabling the plate disables the buttons on it too, so a click starts nothing until the area
    // has a size again.
    m_recordPanel->setEnabled(recordable);
    // The cast holds only because recordPanel gave the plate exactly this kind of effect; another
    // kind put there would break it.
    static_cast<QGraphicsOpacityEffect*>(m_recordPanel->graphicsEffect())->setOpacity(recordable ? 1 : 0.45);
}

// Opens the recording settings in a popover, or closes the one that is open, so the button works
// as a switch.
void RecordToolbar::toggleSettings()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = new ArrowPopover(this, ArrowPopover::Look{.edge = QColor(255, 255, 255, 40)});
    popover->setPalette(palette());
    // The popover deletes itself on closing. The test at the top relies on m_popover reading as
    // null from then on, so that the next click opens a new one.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // The press that closes the popover must not reach the settings button and open it again.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    if (m_model.settings)
        popover->column()->addWidget(new RecordingSettingsPopover(*m_model.settings));
    // The size must be settled before the placing below, which uses the popover's height and size.
    popover->adjustSize();

    // Above the toolbar, its arrow on the settings button's middle; below it when the button's
    // screen has no room above, as with a toolbar at the top of the screen.
    const QRect toolbar(mapToGlobal(QPoint(0, 0)), size());
    const int pointAt = m_settingsButton->mapToGlobal(QPoint(m_settingsButton->width() / 2, 0)).x();
    const QScreen* screen = m_settingsButton->screen();
    // With no screen known, the room is the toolbar widened up and down by the popover's height,
    // so it fits on either side: a toolbar 200 high at y 500 and a popover of 150 give 350 to 850.
    const QRect room = screen ? screen->geometry() : toolbar.adjusted(0, -popover->height(), 0, popover->height());
    popover->open(toolbar, pointAt, ArrowPopover::Side::above, popover->size(), room);
    m_popover = popover;
}

// Reads one setting; without a settings store it counts as off.
bool RecordToolbar::flag(bool CaptureSettings::*field) const
{
    return m_model.settings && m_model.settings->value().*field;
}

// The toggles and the microphone menu write through here; without a settings store the edit is
// dropped and the buttons stay as they are.
void RecordToolbar::change(const std::function<void(CaptureSettings&)>& edit)
{
    if (m_model.settings)
        m_model.settings->modify(edit);
}

// Redraws the symbols of the toggles and the microphone from the stored settings. It changes no
// setting, so running it from valueChanged cannot set off another round.
void RecordToolbar::refresh()
{
    // Read afresh each time, so a changed palette shows at the next refresh.
    const QColor accent = accentColor(*this);
    for (const Toggle& toggle : m_toggles) {
        const bool on = flag(toggle.field);
        toggle.button->setIcon(platform::Symbols::pixmap(QString::fromLatin1(on ? toggle.onSymbol : toggle.offSymbol),
                                                         symbolSize, on ? accent : offColor));
        // The state is also kept as a property, so it can be read from the button without
        // comparing icons.
        toggle.button->setProperty("on", on);
    }
    // The microphone button is handled apart from the toggles because its click opens a menu
    // instead of flipping the setting.
    const bool microphone = flag(&CaptureSettings::recordMicrophone);
    m_microphoneButton->setIcon(platform::Symbols::pixmap(microphone ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash"),
                                                         symbolSize, microphone ? accent : offColor));
    m_microphoneButton->setProperty("on", microphone);
}

} // namespace pelmot
