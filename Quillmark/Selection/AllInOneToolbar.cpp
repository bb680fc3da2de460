/*
 * Builds a row of two dark groups: one button for each entry of a constant table, and the width
 * and height fields with the presets menu beside them. Everything is made in the constructor; from
 * then on a click goes straight to the model's perform callback, while SelectionSizeFields is
 * handed the model and both fields. The toolbar keeps only a reference to the model, so the model
 * has to outlive it.
 */
#include "Quillmark/Selection/AllInOneToolbar.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/AreaPresetsMenu.h"
#include "Quillmark/Selection/SelectionSizeFields.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

// One button of the row. The title is the text to translate and also the widget's object name, so
// a new wording changes both.
struct Button {
    const char* symbol;
    const char* title;
    // When false, the title is shown as it stands in every language.
    bool translated;
    AllInOneAction action;
};
// The row is filled in this order.
constexpr Button buttons[] = {
    {"viewfinder", "Area", true, AllInOneAction::area},
    {"display", "Fullscreen", true, AllInOneAction::fullscreen},
    {"macwindow", "Window", true, AllInOneAction::window},
    {"arrow.down.to.line", "Scrolling", true, AllInOneAction::scrolling},
    {"timer", "Timer", true, AllInOneAction::timer},
    {"textformat", "OCR", false, AllInOneAction::text},
    {"video", "Recording", true, AllInOneAction::recording},
};

// The dark, nearly opaque group behind the buttons and the fields.
const QString groupStyle = QStringLiteral("background: rgba(40,40,40,235); border-radius: 10px;");

QWidget* group(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setObjectName(QStringLiteral("group"));
    // The #group selector confines the rule to this widget; bare declarations would pass on to the
    // buttons, labels and fields inside it.
    widget->setStyleSheet(QStringLiteral("#group { %1 }").arg(groupStyle));
    return widget;
}

// Wide enough for the label in the buttons' type, however long the language makes it.
int buttonWidth(const QString& title, QFont font)
{
    // Size and weight repeat the 10px and 500 of the buttons' style sheet, because the text is
    // measured with this font and not with the styled button. Change them together.
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    // The text's width rounded up, plus 10, but at least 58: a text 52.3 wide gives 53 + 10 = 63,
    // one 40 wide gives 50 and so 58.
    return std::max(58, int(std::ceil(QFontMetricsF(font).horizontalAdvance(title))) + 10);
}

QLineEdit* sizeField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(44);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; font-size: 13px;"
                                        " font-weight: 500; }"));
    return field;
}

} // namespace

AllInOneToolbar::AllInOneToolbar(AllInOneModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    QWidget* buttonsGroup = group(this);
    auto* buttonsRow = new QHBoxLayout(buttonsGroup);
    buttonsRow->setContentsMargins(4, 4, 4, 4);
    buttonsRow->setSpacing(2);
    for (const Button& button : buttons) {
        auto* tool = new QToolButton(buttonsGroup);
        // Unlike the text, the object name is the same in every language.
        tool->setObjectName(QString::fromLatin1(button.title));
        tool->setText(button.translated ? L(button.title) : QString::fromLatin1(button.title));
        tool->setIcon(platform::Symbols::pixmap(QString::fromLatin1(button.symbol), 14, Qt::white));
        tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // Comes after setText, since the width is measured from the button's text.
        tool->setFixedSize(buttonWidth(tool->text(), tool->font()), 40);
        tool->setAutoRaise(true);
        tool->setCursor(Qt::ArrowCursor);
        tool->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 10px;"
                                           " font-weight: 500; background: transparent; }"
                                           "QToolButton:pressed { background: rgba(255,255,255,40); }"));
        const AllInOneAction action = button.action;
        // The action is copied into the lambda, but perform is looked up at the click, so a
        // callback assigned to the model after construction is the one that runs.
        connect(tool, &QToolButton::clicked, this, [this, action] { m_model.perform(action); });
        buttonsRow->addWidget(tool);
    }
    row->addWidget(buttonsGroup);

    QWidget* fieldsGroup = group(this);
    // As high as the buttons' group: 40 for a button and a margin of 4 above and below.
    fieldsGroup->setFixedHeight(48);
    auto* fieldsRow = new QHBoxLayout(fieldsGroup);
    fieldsRow->setContentsMargins(10, 0, 10, 0);
    fieldsRow->setSpacing(6);
    m_width = sizeField(L("W"), fieldsGroup);
    m_height = sizeField(L("H"), fieldsGroup);
    auto* times = new QLabel(QStringLiteral("×"), fieldsGroup);
    times->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); background: transparent;"));
    fieldsRow->addWidget(m_width);
    fieldsRow->addWidget(times);
    fieldsRow->addWidget(m_height);
    // The menu takes a copy of areaMenu here, so callbacks put into the model later do not reach
    // it; they have to be set before the toolbar is built.
    fieldsRow->addWidget(AreaPresetsMenu::button(
        m_model.areaMenu, platform::Symbols::pixmap(QStringLiteral("chevron.down"), 10, QColor(255, 255, 255, 204)),
        QSize(18, 28), QStringLiteral("QToolButton { border: none; background: transparent; }"), fieldsGroup));
    row->addWidget(fieldsGroup);

    new SelectionSizeFields(m_model, m_width, m_height);
    // Comes last, because the layout knows its full size only once both groups are in it.
    adjustSize();
}

} // namespace pelmot
