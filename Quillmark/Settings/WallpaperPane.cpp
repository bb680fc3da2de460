/*
 * Lays out the wallpaper settings in two sections: what covers the desktop, and how window
 * captures are framed. The SettingsStore is the only place the choices are kept: user actions
 * write to it, and the callbacks given to follow() draw the controls from the stored value.
 * Picture and colour choosers can be handed in, with dialogs standing in for empty ones. The
 * lambdas hold the store by reference, so it must outlive the pane.
 */
#include "Quillmark/Settings/WallpaperPane.h"

#include "CaptureKit/DialogFolders.h"
#include "CaptureKit/OutsidePictures.h"
#include "Localization/FileDialogs.h"
#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Quillmark/Settings/WindowStyleCard.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace pelmot {

namespace {
const QString defaultHex = QStringLiteral("#3A3F47");

// Only a colour wallpaper has its hex read. Going from a colour to a picture and back to "Plain
// color" therefore starts again from the default, not from the earlier colour.
QString currentHex(const Wallpaper& wallpaper) { return wallpaper.kind() == Wallpaper::Kind::color ? wallpaper.hex() : defaultHex; }

// The three choices are one group in the user's eyes but each row is drawn from the stored kind,
// so that clicking the active one again still stores it again.
QRadioButton* choice(SettingsStore& store, const QString& title, const char* name, Wallpaper::Kind kind, std::function<void()> select)
{
    auto* radio = new QRadioButton(title);
    radio->setObjectName(QString::fromLatin1(name));
    // Qt's own exclusion would uncheck the neighbours and refuse to uncheck the active button,
    // which would work against drawing each one from the store.
    radio->setAutoExclusive(false);
    SettingsControls::follow(store, radio, [&store, radio, kind] {
        const QSignalBlocker quiet(radio);
        radio->setChecked(store.value().wallpaper.kind() == kind);
    });
    // Qt has already switched the button when clicked arrives, so it is first put back to the
    // stored state. With the desktop stored, clicking "Custom wallpaper:" and cancelling the
    // chooser writes nothing, and the desktop choice must still be the one shown. If select() does
    // write, the follow() callback moves the mark.
    QObject::connect(radio, &QRadioButton::clicked, radio, [&store, radio, kind, select] {
        const QSignalBlocker quiet(radio);
        radio->setChecked(store.value().wallpaper.kind() == kind);
        select();
    });
    return radio;
}

// Items one under the other, set in from the section's leading edge.
QWidget* indentedColumn(int indent, int spacing, std::initializer_list<QWidget*> items)
{
    QWidget* column = PrefLayout::section(items);
    // Relies on section() returning a widget that already has a layout.
    column->layout()->setContentsMargins(indent, 0, 0, 0);
    column->layout()->setSpacing(spacing);
    return column;
}

} // namespace

std::optional<QColor> WallpaperPane::colour(const QString& hex)
{
    // Compiled once. Short forms such as "#FFF" and eight digits with alpha are refused, although
    // QColor itself would accept them.
    static const QRegularExpression sixDigits(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = sixDigits.match(hex);
    if (!match.hasMatch())
        return std::nullopt;
    // Built again from the digits alone, so "3A3F47" and "#3A3F47" give the same colour.
    return QColor(QStringLiteral("#") + match.captured(1));
}

WallpaperPane::WallpaperPane(SettingsStore& store, Choosers choosers, QWidget* parent)
    : Pane(parent)
{
    using namespace SettingsControls;
    // The defaults have to be filled in before the lambdas below copy the choosers.
    if (!choosers.image)
        choosers.image = [this]() -> std::optional<QUrl> {
            const std::optional<QString> file = FileDialogs::askOpenFile(this, DialogFolders::saveFolder(), OutsidePictures::openFilter());
            return file ? std::optional(QUrl::fromLocalFile(*file)) : std::nullopt;
        };
    if (!choosers.colour)
        choosers.colour = [this](const QColor& start) -> std::optional<QColor> {
            const QColor picked = QColorDialog::getColor(start, this);
            // QColorDialog reports a cancel as an invalid colour, which becomes "nothing" here.
            return picked.isValid() ? std::optional(picked) : std::nullopt;
        };
    // Shared by the radio button and the file button. The chooser is copied in, since the
    // constructor's parameter is gone by the time of a click. A cancel leaves the stored wallpaper
    // as it was; clicking the active radio button opens the chooser again.
    auto chooseImage = [&store, chooser = choosers.image] {
        if (const std::optional<QUrl> url = chooser())
            write(store, [&](CaptureSettings& s) { s.wallpaper = Wallpaper::image(*url); });
    };

    auto* intro = new QLabel(L("Choose a wallpaper to display when desktop icons are hidden:"));
    intro->setForegroundRole(QPalette::PlaceholderText);
    QRadioButton* desktop = choice(store, L("Desktop wallpaper"), "wallpaper.desktop", Wallpaper::Kind::desktop,
                                   [&store] { write(store, [](CaptureSettings& s) { s.wallpaper = Wallpaper::desktop(); }); });
    QRadioButton* custom = choice(store, L("Custom wallpaper:"), "wallpaper.image", Wallpaper::Kind::image, chooseImage);
    auto* imageButton = new QPushButton;
    imageButton->setObjectName(QStringLiteral("wallpaper.imageButton"));
    imageButton->setFixedWidth(220);
    imageButton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
    // Shows the last part of the path, such as "Sky.png", only while a picture is the stored kind.
    // With another kind the button returns to the prompt.
    follow(store, imageButton, [&store, imageButton] {
        const Wallpaper& wallpaper = store.value().wallpaper;
        // The name comes from the stored address alone, so a file since removed still shows.
        imageButton->setText(wallpaper.kind() == Wallpaper::Kind::image ? LiteralText::title(QFileInfo(wallpaper.url().path()).fileName())
                                                                         : L("Choose…"));
    });
    connect(imageButton, &QPushButton::clicked, this, chooseImage);
    QRadioButton* plain = choice(store, L("Plain color:"), "wallpaper.color", Wallpaper::Kind::color, [&store] {
        // Reads the wallpaper being replaced: a colour already stored is stored again unchanged,
        // and another kind gives way to #3A3F47.
        write(store, [](CaptureSettings& s) { s.wallpaper = Wallpaper::color(currentHex(s.wallpaper)); });
    });
    auto* well = new QPushButton;
    well->setObjectName(QStringLiteral("wallpaper.well"));
    well->setFixedSize(44, 24);
    // Stored text that colour() refuses falls back to dark grey, so the style sheet and the
    // chooser both get a valid colour.
    auto shownColour = [&store] { return colour(currentHex(store.value().wallpaper)).value_or(QColor(Qt::darkGray)); };
    follow(store, well, [well, shownColour] {
        well->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(mid); border-radius: 4px;").arg(shownColour().name()));
    });
    // Picking a colour here also makes the plain colour the active choice. HexRgb leaves out any
    // alpha, so red 58, green 63, blue 71 is stored as "#3A3F47", a form that colour() accepts.
    connect(well, &QPushButton::clicked, this, [&store, shownColour, chooser = choosers.colour] {
        if (const std::optional<QColor> picked = chooser(shownColour()))
            write(store, [&](CaptureSettings& s) { s.wallpaper = Wallpaper::color(picked->name(QColor::HexRgb).toUpper()); });
    });
    addSection({indentedColumn(110, 16, {intro, desktop, PrefLayout::line({custom, imageButton}, 6), PrefLayout::line({plain, well}, 6)})});

    auto* styleText = new QWidget;
    auto* styleColumn = new QVBoxLayout(styleText);
    styleColumn->setContentsMargins(0, 0, 0, 0);
    styleColumn->setSpacing(6);
    auto* styleTitle = new QLabel(L("Window screenshots:"));
    QFont medium = styleTitle->font();
    medium.setWeight(QFont::Medium);
    styleTitle->setFont(medium);
    QWidget* styleNote = PrefLayout::note(L("Window captures can sit on your wallpaper or keep a transparent background."));
    styleNote->setFixedWidth(220);
    styleColumn->addWidget(styleTitle);
    styleColumn->addWidget(styleNote);
    styleColumn->addStretch(1);
    auto* onWallpaper = new WindowStyleCard(L("With wallpaper"), true);
    onWallpaper->setObjectName(QStringLiteral("windowOnWallpaper.true"));
    auto* transparent = new WindowStyleCard(L("Transparent"), false);
    transparent->setObjectName(QStringLiteral("windowOnWallpaper.false"));
    // One callback sets both cards from the same flag, so exactly one of them is marked.
    follow(store, onWallpaper, [&store, onWallpaper, transparent] {
        onWallpaper->setSelected(store.value().windowOnWallpaper);
        transparent->setSelected(!store.value().windowOnWallpaper);
    });
    // The cards do not mark themselves when clicked. The click only writes the flag, and the mark
    // comes back through the callback above.
    connect(onWallpaper, &QAbstractButton::clicked, this, [&store] { write(store, [](CaptureSettings& s) { s.windowOnWallpaper = true; }); });
    connect(transparent, &QAbstractButton::clicked, this, [&store] { write(store, [](CaptureSettings& s) { s.windowOnWallpaper = false; }); });
    auto* styles = new QWidget;
    auto* stylesRow = new QHBoxLayout(styles);
    stylesRow->setContentsMargins(0, 0, 0, 0);
    stylesRow->setSpacing(30);
    stylesRow->addWidget(styleText, 0, Qt::AlignTop);
    stylesRow->addWidget(onWallpaper, 0, Qt::AlignTop);
    stylesRow->addWidget(transparent, 0, Qt::AlignTop);
    stylesRow->addStretch(1);

    auto* padding = new QSlider(Qt::Horizontal);
    padding->setObjectName(QStringLiteral("windowPadding"));
    padding->setRange(8, 160);
    // A stored padding outside the range only moves the knob to the end; it is kept until the
    // user moves the slider.
    follow(store, padding, [&store, padding] {
        // Without this, showing a stored 200 as 160 would emit valueChanged, and the connection
        // below would write 160 over it.
        const QSignalBlocker quiet(padding);
        // Clamped as a 64-bit number before the conversion to int, so a very large stored value
        // ends at 160 and does not wrap.
        padding->setValue(int(std::clamp<std::int64_t>(store.value().windowPadding, 8, 160)));
    });
    // A QSlider tracks by default, so dragging writes the setting at each new position and not
    // just on release.
    connect(padding, &QSlider::valueChanged, this, [&store](int value) { write(store, [value](CaptureSettings& s) { s.windowPadding = value; }); });
    auto* scale = new QWidget;
    auto* scaleLayout = new QVBoxLayout(scale);
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleLayout->setSpacing(2);
    scaleLayout->addWidget(padding);
    auto* captions = new QHBoxLayout;
    // The captions are spread by equal stretches, not placed by value, so "Default" does not mark
    // an exact position on the slider.
    for (const QString& caption : {L("Min"), L("Default"), L("Max")}) {
        if (captions->count() > 0)
            captions->addStretch(1);
        auto* label = new QLabel(caption);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 10.0 / 13.0);
        label->setFont(small);
        label->setForegroundRole(QPalette::PlaceholderText);
        captions->addWidget(label);
    }
    scaleLayout->addLayout(captions);
    scale->setFixedWidth(440);
    QWidget* paddingRow = PrefLayout::line({new QLabel(L("Padding:")), scale});
    // Padding can be set only while captures sit on the wallpaper; the shadow row has no such
    // condition.
    enableWhile(store, paddingRow, [](const CaptureSettings& s) { return s.windowOnWallpaper; });
    QWidget* shadowRow = PrefLayout::line({new QLabel(L("Shadow:")), checkBox(store, L("Capture window shadow"), "windowShadow", &CaptureSettings::windowShadow)});
    addSection({indentedColumn(20, 14, {styles, paddingRow, shadowRow})});
}

} // namespace pelmot
