#pragma once

#include <QAbstractButton>

namespace pelmot {

// One filter of the history grid's toolbar: its title and how many captures it would show, in
// a capsule that is filled while the filter is the chosen one. The whole capsule takes clicks.
class HistoryFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit HistoryFilterChip(const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCount(qsizetype count);
    qsizetype count() const { return m_count; }
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype m_count = 0;
    bool m_selected = false;
};

} // namespace pelmot
