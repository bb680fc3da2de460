#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace pelmot {

class HistoryStripModel;
class HistoryStripRow;
struct HistoryStripServices;

// The content of the strip: the filter segments, the search field and the clear menu above
// either the row of cards or the sentence that stands in for an empty row.
class HistoryStripView : public QWidget {
    Q_OBJECT
public:
    HistoryStripView(HistoryStripModel& model, const HistoryStripServices& services, QWidget* parent = nullptr);

    HistoryStripRow& row() const { return *m_row; }
    QLineEdit& searchField() const { return *m_search; }
    QButtonGroup& filterSegments() const { return *m_filters; }
    QToolButton& clearMenuButton() const { return *m_clearMenu; }
    // Empty while the row is shown.
    QString emptyMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeEmptyState();
    void storeChanged();

    HistoryStripModel& m_model;
    QButtonGroup* m_filters = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearMenu = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_emptyText = nullptr;
    HistoryStripRow* m_row = nullptr;
};

} // namespace pelmot
