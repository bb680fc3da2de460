/*
 * Shows the store's areas as rows and turns clicks and keys on them into store calls. Rows are not
 * updated in place: `rebuild` replaces the whole list from the store and the editing state. A
 * rename goes from a double click through `eventFilter` to `startEditing`, then from Return to
 * `commit`, whose store call comes back as `listChanged` and rebuilds once more. The typed text
 * lives in `m_draft` and not just in the field, so deleting another row in the middle of an edit
 * does not lose it.
 */
#include "Quillmark/Selection/SavedAreasEditor.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Selection/SavedAreasStore.h"
#include "Quillmark/Shared/TabularDigits.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace pelmot {

namespace {

constexpr int listWidth = 300;
// Carries the area's id on a row's name label or field. `eventFilter` acts only on widgets that
// have it.
const char* const areaIdProperty = "savedAreaId";
// The small text of the help and the sizes, as a share of the pane's own text: 11 of 13 points.
constexpr double smallTextScale = 11.0 / 13.0;

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool small = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (small) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * smallTextScale);
        label->setFont(font);
    }
    return label;
}

// One line of text cut at the end to whatever width the row leaves it, however long the name.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        // Without the ignored width a long name would claim its full size hint and push the size
        // and the delete button out of the fixed-width list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full name each time, so a wider row brings letters back. The new text
        // changes the size hint, but the ignored policy keeps that from changing the width again.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
    }

private:
    QString m_full;
};

} // namespace

SavedAreasEditor::SavedAreasEditor(QWidget* parent)
    : SavedAreasEditor(SavedAreasStore::shared(), parent)
{
}

SavedAreasEditor::SavedAreasEditor(SavedAreasStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    QLabel* help = secondaryLabel(L("Right-click the area while adjusting it and choose “Save Area…”. Up to %d areas.",
                                    static_cast<qint64>(SavedAreaList::limit)),
                                  this, true);
    help->setObjectName(QStringLiteral("help"));
    help->setWordWrap(true);
    // As wide as the list: a wrapping label left to the layout is squeezed into a narrow column.
    help->setFixedWidth(listWidth);
    m_layout->addWidget(help);
    connect(&m_store, &SavedAreasStore::listChanged, this, &SavedAreasEditor::rebuild);
    rebuild();
}

// Draft and id are set before `rebuild`, which reads both to make the field. There is one draft
// for the whole list, so starting on a second row drops what was typed in the first.
void SavedAreasEditor::startEditing(const SavedArea& area)
{
    m_draft = area.name;
    m_editing = area.id;
    rebuild();
}

void SavedAreasEditor::commit(const SavedArea& area)
{
    const QString draft = m_draft;
    // Cleared before the store call, because `listChanged` rebuilds the list inside it: a row
    // still marked as edited would come back as a field.
    m_editing.reset();
    // The store trims the name and keeps the old one for a blank draft; it signals either way.
    m_store.rename(area, draft);
}

void SavedAreasEditor::cancelEditing()
{
    m_editing.reset();
    rebuild();
}

void SavedAreasEditor::rebuild()
{
    // The row that asked for this may still be delivering its event.
    if (m_list)
        m_list->deleteLater();
    const auto& areas = m_store.list().areas();
    if (areas.empty()) {
        // The text takes the place of the frame as `m_list`, so the next rebuild removes either in
        // the same way.
        m_list = secondaryLabel(L("No saved areas"), this);
        m_layout->insertWidget(0, m_list);
        return;
    }
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("savedAreas"));
    box->setFixedWidth(listWidth);
    // The selector names this one frame. A rule for every QFrame would also draw the border around
    // the labels inside, since QLabel is a QFrame.
    box->setStyleSheet(QStringLiteral("QFrame#savedAreas { background: palette(base); border: 1px solid palette(mid);"
                                      " border-radius: 6px; }"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // Dividers go between rows only: three areas get two, a single area none.
        if (i > 0) {
            auto* divider = new QFrame(box);
            divider->setObjectName(QStringLiteral("divider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
            rows->addWidget(divider);
        }
        rows->addWidget(row(areas[i], box));
    }
    m_list = box;
    // Index 0 keeps the list above the help text, which the constructor added first.
    m_layout->insertWidget(0, m_list);
}

QWidget* SavedAreasEditor::row(const SavedArea& area, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(26);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);

    auto* icon = new QLabel(row);
    icon->setPixmap(platform::Symbols::pixmap(QStringLiteral("rectangle.dashed"), 14,
                                              row->palette().color(QPalette::PlaceholderText)));
    layout->addWidget(icon);

    // With nothing being edited `m_editing` is empty and equals no id, so every row gets a label.
    if (m_editing == area.id) {
        auto* field = new QLineEdit(m_draft, row);
        field->setObjectName(QStringLiteral("nameField"));
        field->setProperty(areaIdProperty, area.id);
        field->installEventFilter(this);
        // Keeps the draft current at each keystroke, as a rebuild may replace this field at any
        // time and fills the new one from it.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft = text; });
        // The area is captured by value: the reference points into the store's list, which can
        // change before Return is pressed.
        connect(field, &QLineEdit::returnPressed, this, [this, area] { commit(area); });
        layout->addWidget(field, 1);
        // The double click that opened it means to type: the field takes the keyboard as it shows.
        field->setFocus(Qt::MouseFocusReason);
    } else {
        auto* name = new ElidedLabel(area.name, row);
        name->setObjectName(QStringLiteral("name"));
        name->setToolTip(L("Double-click to rename"));
        name->setProperty(areaIdProperty, area.id);
        name->installEventFilter(this);
        layout->addWidget(name, 1);
    }
    layout->addSpacing(4);

    QLabel* size = secondaryLabel(area.sizeText(), row, true);
    size->setObjectName(QStringLiteral("size"));
    size->setFont(TabularDigits::font(size->font()));
    layout->addWidget(size);

    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setAutoRaise(true);
    remove->setToolTip(L("Delete"));
    remove->setIcon(platform::Symbols::pixmap(QStringLiteral("minus.circle.fill"), 14,
                                              row->palette().color(QPalette::PlaceholderText)));
    connect(remove, &QToolButton::clicked, this, [this, area] { m_store.remove(area); });
    layout->addWidget(remove);
    return row;
}

bool SavedAreasEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant id = watched->property(areaIdProperty);
    if (!id.isValid())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The widget carries only the id, so the area is looked up in the current list. If it is
        // no longer there, the event goes on as usual.
        for (const SavedArea& area : m_store.list().areas()) {
            if (area.id == id.toUuid()) {
                startEditing(area);
                return true;
            }
        }
    }
    // Swallowed here so that Escape ends just the edit. A line edit leaves this key to its
    // parents, and a dialog around the editor would close on it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelmot
