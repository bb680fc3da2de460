#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureHistory/HistoryFilter.h"

#include <QMap>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace pelmot {

class CaptureHistoryStore;
class HistoryFilterChip;
class HistoryPanelGrid;
struct HistoryStripServices;

// The whole capture history as a grid under a row of filter chips and a search field. It owns no
// data: the chips and the search field change the store, and the grid shows what the store lets
// through.
class HistoryPanelView : public QWidget {
    Q_OBJECT
public:
    using OpenCallback = std::function<void(const CaptureMedia&)>;

    HistoryPanelView(CaptureHistoryStore& store, OpenCallback onOpen, const HistoryStripServices& services,
                     QWidget* parent = nullptr);

    HistoryFilterChip* chip(HistoryFilter filter) const { return m_chips.value(filter); }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* emptyLabel() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }
    HistoryPanelGrid* grid() const { return m_grid; }
    bool showsGrid() const;
    // The context menu of one tile; the caller shows it and owns it.
    QMenu* makeTileMenu(const CaptureMedia& media, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeToolbar();
    QWidget* makeSearchField();
    void refresh();
    void loadVisibleThumbnails();

    CaptureHistoryStore& m_store;
    OpenCallback m_onOpen;
    const HistoryStripServices& m_services;
    QMap<HistoryFilter, HistoryFilterChip*> m_chips;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    HistoryPanelGrid* m_grid = nullptr;
    // Keeps the ages under the tiles current while the view is open.
    QTimer m_ageClock;
};

} // namespace pelmot
