/*
 * Builds the annotation editor's toolbar and keeps it in step with `EditorState`. The constructor
 * makes the widgets once; after that `sync` reads the state, sets icons, selection and enabled
 * flags, and replaces the menus that depend on the state. A menu pick travels from `addItem`'s
 * connection to a pick method, which reads the value stored in the action and writes it through
 * `updateStyle`, while commands that need the window leave through `tellDelegate`. One colour
 * dialog is shared by all toolbars, so two file-level variables record which toolbar it currently
 * reports to.
 */
#include "AnnotateEditor/EditorToolbar.h"

#include "AnnotateEditor/SegmentedControl.h"
#include "Localization/L10n.h"
#include "Platform/OwnedDialogs.h"
#include "Platform/Symbols.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <type_traits>

namespace pelmot {

namespace {
using Kind = Annotation::Kind;
using platform::Symbols::icon;

// The toolbar that receives the shared dialog's picks. The QPointer turns null by itself when that
// toolbar is destroyed, so it never dangles.
QPointer<EditorToolbar> panelOwner;
// The connection from the dialog to `panelOwner`, kept so that it can be cut before another
// toolbar connects; otherwise one pick would recolour in two editors.
QMetaObject::Connection panelConnection;

constexpr int segmentWidth = 30;
constexpr int strokeWidths[] = {3, 5, 7, 10, 14};
constexpr int textSizes[] = {12, 16, 20, 28, 40, 56};
// Index of `pixelate` in `EditorTools::toolbarOrder`, counted from 0 (`highlighter` is 9,
// `pixelate` 10, `spotlight` 11). Reordering the tools means changing this too, or the blur menu
// hangs from another tool.
constexpr int pixelateSegment = 10;

// Drawn at twice the size so that it stays sharp on high-density screens.
QPixmap canvas(QSizeF size)
{
    // A 16 by 16 swatch gets a 32 by 32 pixel image. The device pixel ratio lets callers keep
    // painting in the 16 by 16 coordinates.
    constexpr qreal ratio = 2;
    QPixmap image((size * ratio).toSize());
    image.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until it is filled.
    image.fill(Qt::transparent);
    return image;
}

// A filled disc with a faint dark outline, which keeps white or very light colours visible on a
// light menu.
QIcon swatch(const AnnotationColor& color, int size)
{
    QPixmap image = canvas(QSizeF(size, size));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 64), 1));
    painter.setBrush(color.qColor());
    // Inset by 1 on each side so that the outline, which straddles the edge of the ellipse, is not
    // cut off by the image border.
    painter.drawEllipse(QRectF(0, 0, size, size).adjusted(1, 1, -1, -1));
    painter.end();
    return QIcon(image);
}

// A horizontal stroke of the given width, used as the picture of a width menu entry.
QIcon lineSample(double width)
{
    const QSizeF size(28, 14);
    QPixmap image = canvas(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Capped at 12 to leave a margin in the 14 high image: widths 3 to 10 are drawn as they are,
    // 14 is drawn as 12.
    painter.setPen(QPen(Qt::black, std::min(width, 12.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2, size.height() / 2), QPointF(size.width() - 2, size.height() / 2));
    painter.end();
    QIcon sample(image);
    // As a mask only the shape counts, so the style can tint the black line to suit a light or
    // dark menu.
    sample.setIsMask(true);
    return sample;
}

// The table is indexed by raw value, so its order must follow the cases of `ArrowStyle`, and a new
// case needs an entry here.
QString arrowSymbol(ArrowStyle style)
{
    constexpr const char* symbols[] = {"arrow.down.left", "arrow.up.right", "chevron.right", "arrow.left.and.right"};
    return QString::fromLatin1(symbols[rawValue(style)]);
}

// The style item's picture: what the displayed kind's own style choice looks like.
QString styleSymbol(std::optional<Kind> kind, const AnnotationStyle& style)
{
    const auto symbol = [](const char* name) { return QString::fromLatin1(name); };
    // With no kind, as for the `select` tool, this falls through to the default and shows the
    // arrow symbol, like a rectangle does.
    switch (kind.value_or(Kind::rectangle)) {
    case Kind::text:
        return symbol("textformat");
    case Kind::pixelate:
        return symbol(style.obscureStyle == ObscureStyle::blur ? "drop" : "checkerboard.rectangle");
    case Kind::spotlight:
        return symbol(style.spotlightShape == SpotlightShape::ellipse ? "circle.dashed" : "rectangle.dashed");
    case Kind::counter:
        return symbol(style.counterStyle == CounterStyle::numeric ? "1.circle" : "textformat.abc");
    case Kind::highlighter:
        return symbol(style.highlighterShape == HighlighterShape::freehand ? "highlighter" : "rectangle.dashed");
    default:
        return arrowSymbol(style.arrowStyle);
    }
}

// Kinds with no style choices of their own show every section of the style menu.
bool showsAllStyles(std::optional<Kind> kind)
{
    // A rectangle or no kind gives true, an arrow gives false. A kind that gains a section of its
    // own in `styleMenu` must be listed here as well, or its menu keeps showing all the sections.
    return !kind || (*kind != Kind::arrow && *kind != Kind::text && *kind != Kind::spotlight &&
                     *kind != Kind::counter && *kind != Kind::highlighter && *kind != Kind::pixelate);
}

// Turns the raw value stored in a menu item back into an enum case and writes it to one style
// field. The enum type follows from the field, so the item must have been tagged with a case of
// that same enum. A number that matches no case leaves the state untouched.
template <typename E>
void applyTag(EditorState& state, const QAction* item, E AnnotationStyle::*field)
{
    const auto value = styleFromRawValue<E>(item->data().toLongLong());
    if (value)
        state.updateStyle([&](AnnotationStyle& style) { style.*field = *value; });
}

// Makes the item checkable even when it is off, so that the entries of a menu line up and the
// current one stands out.
void mark(QAction* item, bool on)
{
    item->setCheckable(true);
    item->setChecked(on);
}
} // namespace

// The constructor adds the items in this order. An identifier listed here needs a matching branch
// in `makeItem`, which returns null for one it does not know.
QStringList EditorToolbar::itemIdentifiers()
{
    QStringList identifiers;
    for (const char* id : {ID::edit, ID::tools, ID::color, ID::width, ID::style, ID::magic, ID::flexibleSpace,
                           ID::save, ID::done})
        identifiers << QString::fromLatin1(id);
    return identifiers;
}

// The controls and buttons start without a parent and pass to `m_toolbar` when `addWidget` takes
// them, so they live and die with it. The menus do not: a tool button does not own the menu it is
// given, so they are held and deleted separately.
EditorToolbar::EditorToolbar(std::shared_ptr<EditorState> state, QObject* parent)
    : QObject(parent), m_state(std::move(state)), m_toolbar(new QToolBar),
      m_editControl(new SegmentedControl(3, SegmentedControl::SelectionMode::selectAny)),
      m_toolControl(new SegmentedControl(int(EditorTools::toolbarOrder.size()),
                                         SegmentedControl::SelectionMode::selectOne)),
      m_colorItem(makeMenuItem(ID::color, L("Color"), L("Color"))),
      m_widthItem(makeMenuItem(ID::width, L("Stroke Width"), L("Stroke Width & Text Size"))),
      m_styleItem(makeMenuItem(ID::style, L("Style"), L("Tool Style"))),
      m_magicItem(makeMenuItem(ID::magic, L("Auto Blur"), L("Auto Blur: faces and sensitive text")))
{
    m_toolbar->setObjectName(QStringLiteral("PelmotAnnotate"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A main window's context menu offers this action to hide the toolbar; invisible, it is left
    // out of that menu.
    m_toolbar->toggleViewAction()->setVisible(false);
    configureEditControl();
    configureToolControl();

    m_widthItem->setIcon(icon(QStringLiteral("lineweight")));
    m_widthItem->setAccessibleDescription(L("Stroke Width"));
    m_magicItem->setIcon(icon(QStringLiteral("wand.and.stars")));
    m_magicItem->setAccessibleDescription(L("Auto Blur"));
    // Built once: it offers no choice that depends on the state.
    m_magicMenu.reset(autoBlurMenu(false, std::nullopt));
    m_magicItem->setMenu(m_magicMenu.get());

    for (const QString& identifier : itemIdentifiers())
        m_toolbar->addWidget(makeItem(identifier));
    // Last, because it writes to the controls and buttons set up above and gives the colour, width
    // and style buttons their first menus.
    sync();
}

// The state-dependent menus have no parent, so they are deleted here; a slot that is already null
// is harmless. `m_magicMenu` goes with its unique_ptr.
EditorToolbar::~EditorToolbar()
{
    for (QMenu* menu : {m_colorMenu.data(), m_widthMenu.data(), m_styleMenu.data(), m_pixelateMenu.data()})
        delete menu;
    // The window owns the toolbar once it is installed; one never installed is ours to delete.
    if (m_toolbar && !m_toolbar->parent())
        delete m_toolbar;
}

// The identifier becomes the object name, by which `makeItem` later finds the button. InstantPopup
// opens the menu on a plain press, as these buttons have no action of their own.
QToolButton* EditorToolbar::makeMenuItem(const char* identifier, const QString& label, const QString& toolTip)
{
    auto* item = new QToolButton;
    item->setObjectName(QString::fromLatin1(identifier));
    item->setText(label);
    item->setToolTip(toolTip);
    item->setAccessibleName(label);
    item->setPopupMode(QToolButton::InstantPopup);
    item->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return item;
}

// The segment positions 0, 1 and 2 are fixed meanings: `editClicked` and `sync` address crop, add
// image and background by these numbers.
void EditorToolbar::configureEditControl()
{
    m_editControl->setObjectName(QString::fromLatin1(ID::edit));
    m_editControl->setAccessibleName(L("Edit"));
    const std::pair<const char*, QString> segments[] = {
        {"crop", L("Crop (%@)", "C")},
        {"photo.badge.plus", L("Add Image (%@)", "I")},
        {"photo.on.rectangle", L("Background (%@)", "B")},
    };
    for (int index = 0; index < 3; ++index) {
        const auto& [symbol, toolTip] = segments[index];
        m_editControl->setSegment(index, icon(QString::fromLatin1(symbol)), toolTip, segmentWidth);
    }
    connect(m_editControl, &SegmentedControl::clicked, this, &EditorToolbar::editClicked);
}

// Each tool sits at its `toolbarPosition`, and `toolClicked` maps a segment back through
// `toolbarOrder`. The two must agree, or a click would pick a different tool from the one shown.
void EditorToolbar::configureToolControl()
{
    m_toolControl->setObjectName(QString::fromLatin1(ID::tools));
    m_toolControl->setAccessibleName(L("Tools"));
    for (const EditorTool tool : EditorTools::toolbarOrder) {
        const int position = EditorTools::toolbarPosition(tool);
        m_toolControl->setSegment(position, icon(EditorTools::symbol(tool)), EditorTools::toolTip(tool), segmentWidth);
        m_toolControl->segment(position)->setAccessibleDescription(EditorTools::title(tool));
    }
    connect(m_toolControl, &SegmentedControl::clicked, this, &EditorToolbar::toolClicked);
}

QWidget* EditorToolbar::makeItem(const QString& identifier)
{
    if (identifier == QLatin1String(ID::edit))
        return m_editControl;
    if (identifier == QLatin1String(ID::tools))
        return m_toolControl;
    for (QToolButton* item : {m_colorItem, m_widthItem, m_styleItem, m_magicItem}) {
        if (item->objectName() == identifier)
            return item;
    }
    // An empty widget that takes up the spare width and so pushes the save and done buttons to the
    // far end.
    if (identifier == QLatin1String(ID::flexibleSpace)) {
        auto* space = new QWidget;
        space->setObjectName(identifier);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    if (identifier == QLatin1String(ID::save)) {
        auto* save = new QToolButton;
        save->setObjectName(identifier);
        save->setText(L("Save as…"));
        save->setToolTip(L("Save as… (Ctrl+S)"));
        save->setToolButtonStyle(Qt::ToolButtonTextOnly);
        save->setAutoRaise(false);
        connect(save, &QToolButton::clicked, this, &EditorToolbar::saveClicked);
        return save;
    }
    if (identifier == QLatin1String(ID::done)) {
        auto* done = new QPushButton(L("Done"));
        done->setObjectName(identifier);
        done->setToolTip(L("Save and close (Return)"));
        // Borrows the palette's selection colours, so the button stands out as the main action and
        // still follows the user's theme.
        QPalette accent = done->palette();
        accent.setColor(QPalette::Button, accent.color(QPalette::Highlight));
        accent.setColor(QPalette::ButtonText, accent.color(QPalette::HighlightedText));
        done->setPalette(accent);
        connect(done, &QPushButton::clicked, this, &EditorToolbar::doneClicked);
        return done;
    }
    return nullptr;
}

// One-way, from state to widgets. A selected mark takes precedence over the tool: with an arrow
// selected while the rectangle tool is active, the colour, width and style shown are the arrow's,
// and the style menu has just the arrow section. With nothing selected, the state's style and the
// tool's kind are used.
void EditorToolbar::sync()
{
    const EditorState& state = *m_state;
    const bool cropping = state.cropDraft().has_value();
    m_toolControl->setSelectedSegment(EditorTools::toolbarPosition(state.tool()));
    m_editControl->setSelected(0, cropping);
    // Adding an image is a one-off command, so its segment never stays pressed, unlike crop and
    // background, which mirror a lasting state.
    m_editControl->setSelected(1, false);
    m_editControl->setSelected(2, state.document().background.isEnabled);
    // While a crop is being drafted, the tools and Auto Blur are off.
    m_toolControl->setEnabled(!cropping);

    const Annotation* selected = state.selectedItem();
    const AnnotationStyle& style = selected ? selected->style : state.style();
    const std::optional<Kind> kind = selected ? std::optional(selected->kind) : EditorTools::kind(state.tool());

    m_colorItem->setIcon(swatch(style.color, 16));
    replaceMenu(m_colorMenu, colorMenu(style.color));
    m_colorItem->setMenu(m_colorMenu);
    replaceMenu(m_widthMenu, widthMenu(style));
    m_widthItem->setMenu(m_widthMenu);
    m_styleItem->setIcon(icon(styleSymbol(kind, style)));
    m_styleItem->setAccessibleDescription(L("Style"));
    replaceMenu(m_styleMenu, styleMenu(style, kind));
    m_styleItem->setMenu(m_styleMenu);
    replaceMenu(m_pixelateMenu, autoBlurMenu(true, style.obscureStyle));
    m_toolControl->setMenu(pixelateSegment, m_pixelateMenu);
    m_magicItem->setEnabled(!cropping);
}

// Puts a new menu in the slot and schedules the old one for deletion. The caller must then hand
// the new menu to its button, as `sync` does, so that the button stops using the old one.
void EditorToolbar::replaceMenu(QPointer<QMenu>& slot, QMenu* menu)
{
    // Later, because the old menu may be the one whose pick led to this sync.
    if (slot)
        slot->deleteLater();
    slot = menu;
}

// The action is read when it is triggered, so callers may set its data after this returns. Using
// `this` as the context drops the connection when the toolbar is destroyed.
QAction* EditorToolbar::addItem(QMenu* menu, const QString& title, void (EditorToolbar::*action)(QAction*))
{
    QAction* item = menu->addAction(title);
    connect(item, &QAction::triggered, this, [this, item, action] { (this->*action)(item); });
    return item;
}

QMenu* EditorToolbar::colorMenu(const AnnotationColor& current)
{
    auto* menu = new QMenu;
    // Colours are compared as hex text, the same form that is stored in the items and parsed again
    // by `pickColor`.
    const QString currentHex = current.hex();
    bool inPalette = false;
    for (const NamedColor& entry : AnnotationColor::palette()) {
        QAction* item = addItem(menu, L(entry.name), &EditorToolbar::pickColor);
        item->setData(entry.color.hex());
        item->setIcon(swatch(entry.color, 14));
        mark(item, entry.color.hex() == currentHex);
        inPalette = inPalette || item->isChecked();
    }
    menu->addSeparator();
    QAction* other = addItem(menu, L("Other…"), &EditorToolbar::otherColor);
    // A colour outside the palette marks this entry instead and shows its swatch here, so one
    // entry or another reflects the current colour.
    mark(other, !inPalette);
    if (!inPalette)
        other->setIcon(swatch(current, 14));
    return menu;
}

QMenu* EditorToolbar::widthMenu(const AnnotationStyle& style)
{
    auto* menu = new QMenu;
    menu->addSection(L("Stroke Width"));
    for (const int width : strokeWidths) {
        QAction* item = addItem(menu, L("%d pt", width), &EditorToolbar::pickWidth);
        item->setData(width);
        item->setIcon(lineSample(width));
        // An exact match: a line width of 4 is not among the choices, so no width is marked.
        mark(item, style.lineWidth == width);
    }
    menu->addSeparator();
    menu->addSection(L("Text Size"));
    for (const int size : textSizes) {
        QAction* item = addItem(menu, L("%d pt", size), &EditorToolbar::pickTextSize);
        item->setData(size);
        mark(item, style.fontSize == size);
    }
    return menu;
}

// Builds the sections that suit the kind. A counter gets its own section with the number command;
// a rectangle or no kind gets all six, from arrow to blur.
QMenu* EditorToolbar::styleMenu(const AnnotationStyle& style, std::optional<Kind> kind)
{
    auto* menu = new QMenu;
    const bool all = showsAllStyles(kind);
    // Returns whether the caller should fill the section. The separator is added only after
    // earlier items, so a menu with one section does not start with one.
    const auto section = [&](Kind sectionKind, const QString& header) {
        if (!all && kind != sectionKind)
            return false;
        if (!menu->isEmpty())
            menu->addSeparator();
        menu->addSection(header);
        return true;
    };
    // Adds one marked item per case of a style field; arrow styles also show their symbol.
    const auto choices = [&]<typename E>(E current, void (EditorToolbar::*action)(QAction*)) {
        for (const E value : StyleCases<E>::allCases) {
            QAction* item = addItem(menu, title(value), action);
            item->setData(rawValue(value));
            mark(item, value == current);
            if constexpr (std::is_same_v<E, ArrowStyle>)
                item->setIcon(icon(arrowSymbol(value)));
        }
    };

    if (section(Kind::arrow, L("Arrow")))
        choices(style.arrowStyle, &EditorToolbar::pickArrowStyle);
    if (section(Kind::text, L("Text")))
        choices(style.textStyle, &EditorToolbar::pickTextStyle);
    if (section(Kind::spotlight, EditorTools::title(EditorTool::spotlight)))
        choices(style.spotlightShape, &EditorToolbar::pickSpotlightShape);
    if (section(Kind::counter, L("Counter"))) {
        choices(style.counterStyle, &EditorToolbar::pickCounterStyle);
        // The title depends on the selection alone: a selected counter offers to change its own
        // number, otherwise the number of the next one is meant.
        const Annotation* selected = m_state->selectedItem();
        const bool onCounter = selected && selected->kind == Kind::counter;
        addItem(menu, onCounter ? L("Set Number…") : L("Set Next Number…"), &EditorToolbar::setCounterNumber);
    }
    if (section(Kind::highlighter, L("Highlighter")))
        choices(style.highlighterShape, &EditorToolbar::pickHighlighterShape);
    if (all || kind == Kind::pixelate) {
        if (!menu->isEmpty())
            menu->addSeparator();
        addObscureItems(menu, style.obscureStyle);
    }
    return menu;
}

// Brings its own header, so `styleMenu` adds only the separator before calling it; the blur tool's
// menu shares the same items.
void EditorToolbar::addObscureItems(QMenu* menu, ObscureStyle current)
{
    menu->addSection(L("Blur"));
    for (const ObscureStyle style : StyleCases<ObscureStyle>::allCases) {
        QAction* item = addItem(menu, title(style), &EditorToolbar::pickObscureStyle);
        item->setData(rawValue(style));
        mark(item, style == current);
    }
}

// Used in two places: without styles for the Auto Blur button, where the menu is built once, and
// with styles for the blur tool's segment, where it is rebuilt so that the check mark stays
// current.
QMenu* EditorToolbar::autoBlurMenu(bool includeStyles, std::optional<ObscureStyle> current)
{
    auto* menu = new QMenu;
    addItem(menu, L("Blur Faces"), &EditorToolbar::blurFaces)->setIcon(icon(QStringLiteral("face.dashed")));
    QAction* text = addItem(menu, L("Blur Sensitive Text"), &EditorToolbar::blurSensitiveText);
    text->setIcon(icon(QStringLiteral("text.viewfinder")));
    text->setToolTip(L("E-mails, phone numbers, card numbers, IBANs, API keys and links with tokens"));
    // Menus do not show the tooltips of their actions unless told to.
    menu->setToolTipsVisible(true);
    if (includeStyles) {
        menu->addSeparator();
        addObscureItems(menu, current.value_or(m_state->style().obscureStyle));
    }
    return menu;
}

template <typename Call>
void EditorToolbar::tellDelegate(Call call)
{
    if (m_delegate)
        call(*m_delegate);
}

void EditorToolbar::editClicked()
{
    // The segment just clicked, which picks the command; the pressed look that the click left
    // behind is corrected by the `sync` at the end.
    const int segment = m_editControl->selectedSegment();
    if (segment == 0) {
        tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarToggleCrop(); });
    } else if (segment == 1) {
        tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarAddImage(); });
    } else if (segment == 2) {
        // The third of three equal segments: the window controller anchors the keyboard's
        // background popover the same way.
        const double width = double(m_editControl->width()) / m_editControl->segmentCount();
        // For a control 90 wide each segment is 30, so the anchor starts at x = 60 and is 30 wide.
        const QRectF anchor(2 * width, 0, width, m_editControl->height());
        tellDelegate([&](EditorToolbarDelegate& delegate) { delegate.toolbarShowBackground(m_editControl, anchor); });
    }
    // Even without a delegate, so that no segment keeps a state the model does not have.
    sync();
}

void EditorToolbar::toolClicked()
{
    const int segment = m_toolControl->selectedSegment();
    // An index outside the row, such as a negative one for no segment, is ignored rather than used
    // to index the array.
    if (segment >= 0 && segment < int(EditorTools::toolbarOrder.size()))
        m_state->setTool(EditorTools::toolbarOrder[size_t(segment)]);
}

void EditorToolbar::saveClicked()
{
    tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarSaveAs(); });
}

void EditorToolbar::doneClicked()
{
    tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarDone(); });
}

// Text that does not parse as a colour changes nothing.
void EditorToolbar::pickColor(QAction* item)
{
    const auto color = AnnotationColor::fromHex(item->data().toString());
    if (color)
        m_state->updateStyle([&](AnnotationStyle& style) { style.color = *color; });
}

QColorDialog* EditorToolbar::sharedColorPanel()
{
    // A QPointer, so that if the dialog is ever destroyed the next call makes a new one instead of
    // returning a dead pointer.
    static QPointer<QColorDialog> panel;
    if (!panel) {
        panel = new QColorDialog;
        // Picks apply while the dialog stays open, as a panel's do; a native dialog reports only
        // its final choice.
        panel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        // Closing only hides the dialog, so it can be shown again.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return panel;
}

EditorToolbar* EditorToolbar::colorPanelOwner() { return panelOwner; }

void EditorToolbar::otherColor(QAction*)
{
    QColorDialog* panel = sharedColorPanel();
    // Must come before the colour is set below: `setCurrentColor` emits `currentColorChanged`,
    // which would otherwise recolour marks in the editor that held the dialog before.
    QObject::disconnect(panelConnection);
    panel->setOption(QColorDialog::ShowAlphaChannel, false);
    // The colour new marks get, which a selected mark's colour may differ from.
    panel->setCurrentColor(m_state->style().color.qColor());
    // Connected only after the starting colour is in place, so that this colour does not come back
    // as a pick.
    panelConnection = connect(panel, &QColorDialog::currentColorChanged, this, &EditorToolbar::colorPanelChanged);
    panelOwner = this;
    // One panel serves every editor; it stays above the one that last opened it.
    platform::OwnedDialogs::attach(*panel, m_toolbar);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void EditorToolbar::detachColorPanel()
{
    // If editor A opened the dialog and then editor B did, a call from A must leave B's connection
    // alone.
    if (panelOwner != this)
        return;
    QObject::disconnect(panelConnection);
    panelOwner = nullptr;
}

// Runs for each change while the dialog is open, not once at the end.
void EditorToolbar::colorPanelChanged(const QColor& color)
{
    const AnnotationColor picked = AnnotationColor::fromQColor(color);
    m_state->updateStyle([&](AnnotationStyle& style) { style.color = picked; });
}

// The item carries a whole number from `strokeWidths`, stored in the style as a double.
void EditorToolbar::pickWidth(QAction* item)
{
    const double width = item->data().toInt();
    m_state->updateStyle([&](AnnotationStyle& style) { style.lineWidth = width; });
}

void EditorToolbar::pickTextSize(QAction* item)
{
    const double size = item->data().toInt();
    m_state->updateStyle([&](AnnotationStyle& style) { style.fontSize = size; });
}

// These picks differ only in the field, from which `applyTag` derives the enum used to read the
// item's number.
void EditorToolbar::pickArrowStyle(QAction* item) { applyTag(*m_state, item, &AnnotationStyle::arrowStyle); }
void EditorToolbar::pickTextStyle(QAction* item) { applyTag(*m_state, item, &AnnotationStyle::textStyle); }
void EditorToolbar::pickSpotlightShape(QAction* item) { applyTag(*m_state, item, &AnnotationStyle::spotlightShape); }
void EditorToolbar::pickCounterStyle(QAction* item) { applyTag(*m_state, item, &AnnotationStyle::counterStyle); }
void EditorToolbar::pickHighlighterShape(QAction* item)
{
    applyTag(*m_state, item, &AnnotationStyle::highlighterShape);
}
// Reached from both the style menu and the blur tool's own menu.
void EditorToolbar::pickObscureStyle(QAction* item) { applyTag(*m_state, item, &AnnotationStyle::obscureStyle); }

// Both titles of the menu item lead here, so the delegate gets no hint whether a selected counter
// or the next one is meant.
void EditorToolbar::setCounterNumber(QAction*)
{
    tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarPromptCounterNumber(); });
}

void EditorToolbar::blurFaces(QAction*)
{
    tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarAutoBlur(AutoBlurTarget::faces); });
}

void EditorToolbar::blurSensitiveText(QAction*)
{
    tellDelegate([](EditorToolbarDelegate& delegate) { delegate.toolbarAutoBlur(AutoBlurTarget::sensitiveText); });
}

} // namespace pelmot
