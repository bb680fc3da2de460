/*
 * Draws a text field whose letters and background are transparent, with a blinking caret of its
 * own on top. Cursor moves, edits and gained focus lead to restartBlink(), whose timer flips
 * m_caretOn and asks for a repaint; paintEvent() then draws the document and, if the flag, focus
 * and an empty selection allow it, the caret. Both caretRect() and paintEvent() take off the
 * scroll offsets, which keeps caret and text aligned.
 */
#include "AnnotateEditor/InlineTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace pelmot {

namespace {
constexpr double caretWidth = 1;
}

InlineTextView::InlineTextView(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::NoWrap);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    // Its own caret is never drawn; at no width, its blinking asks for no repaints either.
    setCursorWidth(0);
    // paintEvent() hands this palette to the document layout, so the transparent text colours are
    // what hide the letters. The highlight alone stays visible, at half opacity to let the picture
    // under it show.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, Qt::transparent);
    colours.setColor(QPalette::Base, Qt::transparent);
    QColor selection = QApplication::palette().color(QPalette::Highlight);
    selection.setAlphaF(0.5f);
    colours.setColor(QPalette::Highlight, selection);
    setPalette(colours);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, &InlineTextView::restartBlink);
    connect(this, &QTextEdit::textChanged, this, &InlineTextView::restartBlink);
}

void InlineTextView::setCaretColor(const QColor& color)
{
    if (color == m_caretColor)
        return;
    m_caretColor = color;
    viewport()->update();
}

QRectF InlineTextView::caretRect() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QTextLayout* layout = block.layout();
    // Without laid-out lines there is no place for a caret, and filling the empty rectangle draws
    // nothing.
    if (!layout || layout->lineCount() == 0)
        return {};
    // Text lines count from the start of their block: document position 12 in a block starting at
    // 10 is 2.
    const int position = cursor.position() - block.position();
    QTextLine line = layout->lineForTextPosition(position);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    const QPointF origin = document()->documentLayout()->blockBoundingRect(block).topLeft() -
                           QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return {origin.x() + line.cursorToX(position), origin.y() + line.y(), caretWidth, line.height()};
}

void InlineTextView::restartBlink()
{
    m_caretOn = true;
    // The flash time covers a whole on-and-off cycle, so 1000 ms flips the caret every 500. At
    // zero or below the timer stops and the caret stays lit.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0)
        m_blink.start(flash / 2);
    else
        m_blink.stop();
    viewport()->update();
}

void InlineTextView::paintEvent(QPaintEvent* event)
{
    // The text edit's own painting draws its caret too, even one of no width, inverting what lies under
    // it: the document is drawn here without it.
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout expects its clip in document coordinates: with 30 pixels scrolled off, viewport y
    // 0 is document y 30.
    context.clip = QRectF(event->rect()).translated(scrolled);
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    painter.translate(-scrolled);
    document()->documentLayout()->draw(&painter, context);
    // caretRect() has already taken off the scrolling; keeping the translation would shift the
    // caret twice.
    painter.resetTransform();
    if (m_caretOn && hasFocus() && !cursor.hasSelection())
        painter.fillRect(caretRect(), m_caretColor);
}

void InlineTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    restartBlink();
}

void InlineTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

QMimeData* InlineTextView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    // Going through the fragment turns paragraph separators into newlines, which selectedText()
    // would leave as U+2029.
    data->setText(textCursor().selection().toPlainText());
    return data;
}

} // namespace pelmot
