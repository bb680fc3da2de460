#include "Quillmark/Settings/PrefLayout.h"

#include "Localization/L10n.h"
#include "Quillmark/Settings/SettingsTabController.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmot {

namespace {
// Text that wraps within its own maximum width however wide a space the layout offers: a layout
// asks the height of an item it aligns for the whole width it has, not for the item's own.
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};
} // namespace

int PrefLayout::widthFor(AppLanguage language) { return language == AppLanguage::en ? 680 : 740; }

int PrefLayout::width()
{
    static const int fixed = widthFor(L10n::language());
    return fixed;
}

QWidget* PrefLayout::row(const QString& label, std::initializer_list<QWidget*> controls)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(label.isEmpty() ? QString() : label + QLatin1Char(':'));
    // A title longer than the column, as some translations are, goes on to a second line.
    title->setWordWrap(true);
    title->setFixedWidth(220);
    title->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Lines the label up with the first line of text of a checkbox or menu beside it.
    title->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(title, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(7);
    for (QWidget* control : controls)
        column->addWidget(control, 0, Qt::AlignLeft);
    layout->addLayout(column);
    layout->addStretch(1);
    return row;
}

QWidget* PrefLayout::section(std::initializer_list<QWidget*> rows)
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return section;
}

QWidget* PrefLayout::line(std::initializer_list<QWidget*> controls, int spacing)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* control : controls)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return line;
}

QWidget* PrefLayout::divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QComboBox* PrefLayout::fixedWidth(QComboBox* menu, int width)
{
    menu->setFixedWidth(std::max(width, menu->sizeHint().width()));
    return menu;
}

QWidget* PrefLayout::note(const QString& text)
{
    auto* label = new WrappedLabel(text);
    label->setWordWrap(true);
    label->setFixedWidth(noteWidth);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

namespace {
void forgetSizes(QLayout* layout)
{
    layout->invalidate();
    for (int i = 0; QLayoutItem* item = layout->itemAt(i); ++i)
        if (QLayout* nested = item->layout())
            forgetSizes(nested);
}
} // namespace

void PrefLayout::refit(QWidget* changed)
{
    // A layout hears of a change inside a widget it holds a turn of the event loop later, one level
    // at a time; clearing what every level remembers lets the new height be measured at once.
    if (changed) {
        for (QWidget* inner : changed->findChildren<QWidget*>())
            inner->updateGeometry();
        for (QWidget* level = changed; level && !level->isWindow(); level = level->parentWidget()) {
            if (QLayout* layout = level->layout())
                forgetSizes(layout);
            level->updateGeometry();
        }
    }
    QTimer::singleShot(0, qApp, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* controller = qobject_cast<SettingsTabController*>(window)) {
                controller->fitWindow(true);
                return;
            }
    });
}

Pane::Pane(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 6);
    m_layout->setSpacing(0);
}

void Pane::addSection(std::initializer_list<QWidget*> rows)
{
    QWidget* section = PrefLayout::section(rows);
    section->layout()->setContentsMargins(24, 20, 24, 20);
    addBlock(section);
}

void Pane::addBlock(QWidget* block, bool divided)
{
    if (divided && m_layout->count() > 0)
        m_layout->addWidget(PrefLayout::divider());
    m_layout->addWidget(block);
}

} // namespace pelmot
