#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QUrl>
#include <QWidget>

namespace pelmot {

class HistoryTile;
struct HistoryStripServices;

// The tiles of the history grid, laid out in as many columns of at least the tile's minimum
// width as fit. Tiles are keyed by file URL so a changed list keeps the previews already made.
class HistoryPanelGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;
    static constexpr int padding = 12;

    explicit HistoryPanelGrid(const HistoryStripServices& services, QWidget* parent = nullptr);

    void setMedia(const QList<CaptureMedia>& media);
    const QList<HistoryTile*>& tiles() const { return m_tiles; }
    int columnCount() const { return m_columns; }
    // Starts the previews of the tiles that meet `visible` (in this widget's coordinates).
    void loadThumbnailsIn(const QRect& visible);
    // Lays the tiles out for `width` and takes the height they need.
    void layoutFor(int width);

    static int columnsFor(int width);

signals:
    void openRequested(const CaptureMedia& media);
    void menuRequested(const CaptureMedia& media, QPoint globalPosition);

private:
    const HistoryStripServices& m_services;
    QList<HistoryTile*> m_tiles;
    QHash<QUrl, HistoryTile*> m_byUrl;
    int m_columns = 1;
};

} // namespace pelmot
