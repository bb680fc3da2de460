#pragma once

#include <QColor>
#include <QTextEdit>
#include <QTimer>

namespace pelmot {

// The field a text mark is typed into on the canvas. The letters the user sees are the rendered
// mark under it, so the field shows only its caret and the selection. It draws its caret itself,
// in a colour the canvas chooses: the text edit's own caret inverts whatever lies under it, which
// leaves it unseen on grey. A copy carries the plain text only, since the field's letters are
// transparent and would be pasted as such.
class InlineTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit InlineTextView(QWidget* parent = nullptr);

    QColor caretColor() const { return m_caretColor; }
    void setCaretColor(const QColor& color);
    // In the viewport's coordinates, to a fraction of a pixel.
    QRectF caretRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The caret shows at once after every move or edit, then blinks at the desktop's rate.
    void restartBlink();

    QColor m_caretColor = Qt::black;
    QTimer m_blink;
    bool m_caretOn = true;
};

} // namespace pelmot
