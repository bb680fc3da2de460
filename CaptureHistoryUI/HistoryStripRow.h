#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QHash>
#include <QPointer>
#include <QList>
#include <QScrollArea>
#include <QUrl>

#include <utility>

class QPropertyAnimation;

namespace pelmot {

class HistoryItemView;
class HistoryStripModel;
struct HistoryStripServices;

// The sideways-scrolling row of cards. Cards are made only for the part of the row in view (and
// one card either side), so a long history opens at once. Previews are asked for only where the
// row comes to rest: a glide across hundreds of cards decodes none of those it passes. A card
// keeps its state for as long as its file stays in the row.
class HistoryStripRow : public QScrollArea {
    Q_OBJECT
public:
    // A file and which of its entries in the row: the history may list one file more than once,
    // and every entry gets a card of its own.
    using CardKey = std::pair<QUrl, int>;

    static constexpr int sidePadding = 24;
    static constexpr int spacing = 18;

    HistoryStripRow(HistoryStripModel& model, const HistoryStripServices& services, QWidget* parent = nullptr);

    // Reads the visible list again, keeping the cards of files still in it.
    void reload();
    const QList<CaptureMedia>& items() const { return m_items; }
    // The cards made so far.
    const QHash<CardKey, HistoryItemView*>& cards() const { return m_cards; }
    HistoryItemView* card(qsizetype index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int cardLeft(qsizetype index) const;
    void makeCardsInView();
    HistoryItemView* makeCard(qsizetype index);
    void placeCard(HistoryItemView* card, qsizetype index);
    void selectionChanged();
    void linkStatesChanged();
    void clicked(const CardKey& key);
    void centreOn(qsizetype index);

    HistoryStripModel& m_model;
    const HistoryStripServices& m_services;
    QWidget* m_content;
    QList<CaptureMedia> m_items;
    QList<CardKey> m_keys;
    QHash<CardKey, qsizetype> m_indexOf;
    QHash<CardKey, HistoryItemView*> m_cards;
    QPointer<QPropertyAnimation> m_centring;
};

} // namespace pelmot
