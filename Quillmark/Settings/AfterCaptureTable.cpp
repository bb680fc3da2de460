/*
 * Shows the actions that follow a capture as a grid, built once from the static table of rows. For
 * each row, cell makes the control of the screenshot column and that of the recording column,
 * either a checkbox on one flag in the settings store or a dash. Both columns use the same flags
 * but in separate action sets, so a choice for screenshots leaves recordings alone. The rules and
 * the outer edge take their faint colour from lineColour.
 */
#include "Quillmark/Settings/AfterCaptureTable.h"

#include "Localization/L10n.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pelmot {

namespace {
// The columns in which a row gets a checkbox; the other one shows a dash.
enum class Cell { both, screenshotOnly, recordingOnly };

struct Row {
    // The untranslated text; it goes through L only when the table is built, as the array is fixed
    // at compile time.
    const char* title;
    Cell cell;
    // A pointer to a member rather than to a value, so one row can serve both action sets.
    bool AfterCaptureActions::*flag;
    // The second half of the control's name, as in "afterScreenshot.pin". The two openEditor rows
    // have their checkboxes in different columns, so their full names still differ.
    const char* name;
};

// "Open Annotate tool" and "Open Video Editor" share one flag: each kind of capture opens its own
// editor.
constexpr Row rows[] = {
    {"Show Quick Access Overlay", Cell::both, &AfterCaptureActions::showQuickAccess, "showQuickAccess"},
    {"Copy file to clipboard", Cell::both, &AfterCaptureActions::copyToClipboard, "copyToClipboard"},
    {"Save", Cell::both, &AfterCaptureActions::save, "save"},
    {"Open Annotate tool", Cell::screenshotOnly, &AfterCaptureActions::openEditor, "openEditor"},
    {"Pin to the screen", Cell::screenshotOnly, &AfterCaptureActions::pin, "pin"},
    {"Open Video Editor", Cell::recordingOnly, &AfterCaptureActions::openEditor, "openEditor"},
    {"Upload to Cloud & copy link", Cell::both, &AfterCaptureActions::upload, "upload"},
};

QWidget* cell(SettingsStore& store, const Row& row, bool screenshot)
{
    // For a one-sided row the two comparisons must agree: recordingOnly in the recording column is
    // false == false and applies, while screenshotOnly there is true == false and gets the dash.
    const bool applies = row.cell == Cell::both || (row.cell == Cell::screenshotOnly) == screenshot;
    if (!applies) {
        auto* dash = new QLabel(QStringLiteral("—"));
        dash->setForegroundRole(QPalette::PlaceholderText);
        return dash;
    }
    AfterCaptureActions CaptureSettings::*set = screenshot ? &CaptureSettings::afterScreenshot : &CaptureSettings::afterRecording;
    const QByteArray name = QByteArray(screenshot ? "afterScreenshot." : "afterRecording.") + row.name;
    // Reads and writes take two steps, first to the action set of this column, then to the flag of
    // this row within it.
    auto* box = SettingsControls::checkBox(
        store, QString(), name.constData(), [set, flag = row.flag](const CaptureSettings& s) { return (s.*set).*flag; },
        [set, flag = row.flag](CaptureSettings& s, bool value) { (s.*set).*flag = value; });
    // The box has no text of its own, as the title stands in the third column; this gives screen
    // readers the action's name.
    box->setAccessibleName(L(row.title));
    return box;
}

QLabel* header(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

// The table's lines, its outer edge included: the text colour at 15 %, a plain line in the text
// colour itself being far darker than a divider should be.
QColor lineColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.15f);
    return colour;
}

QFrame* rule(QFrame::Shape shape)
{
    auto* line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    QPalette faint = line->palette();
    // A plain frame line is drawn in the WindowText colour, so changing that role in the line's
    // own palette is what fades it.
    faint.setColor(QPalette::WindowText, lineColour(faint));
    line->setPalette(faint);
    return line;
}

// The column titles, each over its 100-point column and parted from the next by a short rule.
QWidget* headerLine()
{
    auto* line = new QWidget;
    line->setFixedHeight(30);
    auto* titles = new QHBoxLayout(line);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    for (const char* title : {"Screenshot", "Recording"}) {
        QLabel* label = header(L(title));
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(100);
        titles->addWidget(label);
        QFrame* divider = rule(QFrame::VLine);
        divider->setObjectName(QStringLiteral("columnDivider"));
        divider->setFixedSize(1, 14);
        titles->addWidget(divider);
    }
    QLabel* action = header(L("Action"));
    action->setContentsMargins(10, 0, 0, 0);
    titles->addWidget(action, 1);
    return line;
}
} // namespace

AfterCaptureTable::AfterCaptureTable(SettingsStore& store, QWidget* parent)
    : QFrame(parent)
{
    setFixedWidth(PrefLayout::width() == 680 ? 450 : 580);
    // The box keeps its one-point frame width for the layout; paintEvent draws the edge.
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, shade.color(QPalette::Window).darker(112));
    setPalette(shade);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // The 100 points of a header title plus the 1 of its divider, so the boxes are centred under
    // their titles.
    grid->setColumnMinimumWidth(0, 101);
    grid->setColumnMinimumWidth(1, 101);
    grid->setColumnStretch(2, 1);
    grid->addWidget(headerLine(), 0, 0, 1, 3);
    grid->addWidget(rule(QFrame::HLine), 1, 0, 1, 3);
    // Lines are counted from the first under the header; every second one is shaded.
    constexpr int firstLine = 2;
    int line = firstLine;
    for (const Row& row : rows) {
        if ((line - firstLine) % 2 == 1) {
            // Added before the cells of its line, since later siblings are stacked on top; added
            // after them it would cover them.
            auto* stripe = new QWidget;
            stripe->setAutoFillBackground(true);
            QPalette tint = stripe->palette();
            tint.setColor(QPalette::Window, shade.color(QPalette::Window).darker(106));
            stripe->setPalette(tint);
            grid->addWidget(stripe, line, 0, 1, 3);
        }
        grid->addWidget(cell(store, row, true), line, 0, Qt::AlignCenter);
        grid->addWidget(cell(store, row, false), line, 1, Qt::AlignCenter);
        auto* title = new QLabel(L(row.title));
        title->setContentsMargins(10, 0, 0, 0);
        grid->addWidget(title, line, 2);
        grid->setRowMinimumHeight(line, 30);
        ++line;
    }
}

// Replaces the frame's own painting, so the edge is not drawn twice. A one-pixel outline reaches
// one pixel past its rectangle to the right and bottom, so a 450-wide table draws a 449-wide one
// to stay inside.
void AfterCaptureTable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(lineColour(palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace pelmot
