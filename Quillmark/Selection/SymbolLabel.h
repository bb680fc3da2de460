#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace pelmot {

// A symbol followed by a text, drawn centred in whatever box the label is given, in the font and
// foreground (window text) colour it inherits. The symbol is as tall as the font.
class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    // The size the label asks for in layouts in place of what it draws; the drawing is still
    // centred and may spill over that size.
    void setLayoutSize(QSize size);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize drawnSize() const;
    int symbolSide() const;

    QString m_symbol;
    QString m_text;
    std::optional<QSize> m_layoutSize;
};

} // namespace pelmot
