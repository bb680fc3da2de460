/*
 * Builds one column of word-wrapped labels in the constructor, from title and advice through the
 * list of conditions to a dimmed note; nothing changes after that.
 */
#include "Quillmark/Selection/ScrollingTips.h"

#include "Localization/L10n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pelmot {

namespace {

constexpr int calloutSize = 12;

// Plain text keeps Qt from taking a translation for rich text. Wrapping makes the label's height
// depend on its width, which the fixed width of the whole view settles.
QLabel* paragraph(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* weighted(QLabel* label, int pixelSize, QFont::Weight weight)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

ScrollingTips::ScrollingTips(QWidget* parent)
    : QWidget(parent)
{
    // The labels inherit this font as children: text that skips weighted() comes out at 12 pixels
    // too, and weighted() starts from the same family.
    QFont callout = font();
    callout.setPixelSize(calloutSize);
    setFont(callout);
    setFixedWidth(fixedWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(weighted(paragraph(L("Scrolling Capture"), this), 13, QFont::DemiBold));
    column->addWidget(paragraph(
        L("Only scrollable content should be selected. Any non-moving parts or scroll bar should not be in your selection."),
        this));
    column->addWidget(
        weighted(paragraph(L("Currently, the following conditions may break the scrolling capture:"), this), calloutSize,
                 QFont::Medium));
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(4);
    for (const char* bullet : {"• When you are not scrolling entirely vertically or horizontally.",
                               "• When you are scrolling too fast.", "• When you start scrolling up."})
        bullets->addWidget(paragraph(L(bullet), this));
    column->addLayout(bullets);
    QLabel* note = paragraph(L("Auto-Scroll needs the X server’s XTest extension."), this);
    // The colour comes from the note's own palette, read once here, so it suits a light or a dark
    // theme alike.
    QPalette dimmed = note->palette();
    dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
    note->setPalette(dimmed);
    column->addWidget(note);
}

} // namespace pelmot
