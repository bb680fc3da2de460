/*
 * Keeps one tile per file URL and places the tiles row by row. setMedia() matches the new list
 * against the existing tiles, then layoutFor() positions them and fixes the grid's height.
 * loadThumbnailsIn() tests the geometry of the last layout, so it has to run after one.
 */
#include "CaptureHistoryUI/HistoryPanelGrid.h"

#include "CaptureHistoryUI/HistoryTile.h"

#include <algorithm>

namespace pelmot {

HistoryPanelGrid::HistoryPanelGrid(const HistoryStripServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
}

int HistoryPanelGrid::columnsFor(int width)
{
    const int room = width - 2 * padding;
    // A row has one gap fewer than it has columns, so one spacing is added before dividing. At
    // least one column remains however narrow the width, which keeps layoutFor() from dividing by
    // zero.
    return std::max(1, (room + spacing) / (HistoryTile::minimumWidth + spacing));
}

void HistoryPanelGrid::setMedia(const QList<CaptureMedia>& media)
{
    QHash<QUrl, HistoryTile*> kept;
    QList<HistoryTile*> tiles;
    for (const CaptureMedia& record : media) {
        // The list may name a file twice; the grid shows it once, like any view keyed by URL.
        if (kept.contains(record.url))
            continue;
        // Taking reused tiles out leaves only those whose file is gone, and these are deleted
        // after the loop.
        HistoryTile* tile = m_byUrl.take(record.url);
        if (tile) {
            tile->setMedia(record);
        } else {
            tile = new HistoryTile(record, m_services, this);
            // The record is read when the signal comes, so a reused tile sends its newest one.
            connect(tile, &HistoryTile::doubleClicked, this, [this, tile] { emit openRequested(tile->media()); });
            connect(tile, &HistoryTile::contextMenuRequested, this,
                    [this, tile](QPoint position) { emit menuRequested(tile->media(), position); });
        }
        kept.insert(record.url, tile);
        tiles.append(tile);
    }
    qDeleteAll(m_byUrl);
    m_byUrl = std::move(kept);
    m_tiles = std::move(tiles);
    layoutFor(width());
}

void HistoryPanelGrid::layoutFor(int width)
{
    m_columns = columnsFor(width);
    const int tileWidth = std::max(HistoryTile::minimumWidth,
                                   (width - 2 * padding - (m_columns - 1) * spacing) / m_columns);
    int height = 2 * padding;
    for (qsizetype index = 0; index < m_tiles.size(); ++index) {
        HistoryTile* tile = m_tiles[index];
        const int row = int(index / m_columns);
        const int column = int(index % m_columns);
        const int tileHeight = tile->height();
        tile->setGeometry(padding + column * (tileWidth + spacing), padding + row * (tileHeight + spacing), tileWidth, tileHeight);
        tile->show();
        // QRect::bottom() is top + height - 1, hence the 1. The last tile decides the height; an
        // empty grid keeps just its padding, 24.
        height = tile->geometry().bottom() + 1 + padding;
    }
    setFixedHeight(height);
}

void HistoryPanelGrid::loadThumbnailsIn(const QRect& visible)
{
    for (HistoryTile* tile : m_tiles)
        if (tile->geometry().intersects(visible))
            tile->loadThumbnail();
}

} // namespace pelmot
