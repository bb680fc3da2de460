/*
 * Lays the model's visible captures out on one wide content widget and makes a card for an entry
 * the first time it comes near the viewport. reload() rebuilds the item list, the keys and the
 * key-to-index map together, and the other methods rely on those three agreeing. Cards are stored
 * by key, not by position, so they survive a change of order. Scrolling leads to
 * makeCardsInView(), which makes cards at once but holds back previews while a centring animation
 * runs. Selection and link changes arrive as model signals and are passed on to the cards already
 * made.
 */
#include "CaptureHistoryUI/HistoryStripRow.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryItemMenu.h"
#include "CaptureHistoryUI/HistoryItemView.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/HistoryStripServices.h"

#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace pelmot {

namespace {
constexpr int stride = HistoryItemView::tileSize.width() + HistoryStripRow::spacing;
} // namespace

HistoryStripRow::HistoryStripRow(HistoryStripModel& model, const HistoryStripServices& services, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_services(services)
    , m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &HistoryStripRow::makeCardsInView);
    connect(&model, &HistoryStripModel::selectedIndexChanged, this, &HistoryStripRow::selectionChanged);
    connect(&model, &HistoryStripModel::linkStateChanged, this, &HistoryStripRow::linkStatesChanged);
    reload();
}

HistoryItemView* HistoryStripRow::card(qsizetype index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // An entry that is in the row but was never near the viewport has no card yet and also gives
    // null.
    return m_cards.value(m_keys[index]);
}

int HistoryStripRow::cardLeft(qsizetype index) const
{
    // The widget starts a margin's width before its tile, so subtracting the margin puts the first
    // tile exactly sidePadding from the edge.
    return sidePadding + int(index) * stride - HistoryItemView::margin;
}

void HistoryStripRow::reload()
{
    m_items = m_model.visibleMedia();
    m_keys.clear();
    m_indexOf.clear();
    QHash<QUrl, int> entries;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // A list of a, b, a gives the keys (a,0), (b,0), (a,1). If one a goes, the other becomes
        // (a,0), so the card of (a,1) is the one removed below.
        const CardKey key{m_items[i].url, entries[m_items[i].url]++};
        m_keys.append(key);
        m_indexOf.insert(key, i);
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (m_indexOf.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_cards.erase(it);
    }
    // The last tile has no gap after it: three tiles take two paddings of 24, three widths and two
    // spacings of 18.
    const int width = m_items.isEmpty() ? 0 : 2 * sidePadding + int(m_items.size()) * stride - spacing;
    m_content->resize(std::max(width, viewport()->width()), viewport()->height());
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const qsizetype index = m_indexOf.value(it.key());
        it.value()->setMedia(m_items[index]);
        placeCard(it.value(), index);
    }
    // Needed even when the scroll bar stays put, as new items or a wider viewport need not cause a
    // valueChanged.
    makeCardsInView();
}

void HistoryStripRow::placeCard(HistoryItemView* card, qsizetype index)
{
    card->setOrder(int(index));
    card->setSelected(index == m_model.selectedIndex());
    card->setLinkState(m_model.linkState(m_items[index].url));
    card->move(cardLeft(index), (m_content->height() - card->height()) / 2);
}

void HistoryStripRow::makeCardsInView()
{
    if (m_items.isEmpty())
        return;
    const int left = horizontalScrollBar()->value();
    // One index is added at either end. With a stride of 200, a viewport of 800 scrolled to 1024
    // gives 4 to 10; both bounds are clamped to the list.
    const qsizetype first = std::max<qsizetype>(0, (left - sidePadding) / stride - 1);
    const qsizetype last = std::min<qsizetype>(m_items.size() - 1, (left + viewport()->width() - sidePadding) / stride + 1);
    const bool resting = !m_centring;
    for (qsizetype index = first; index <= last; ++index) {
        HistoryItemView* card = m_cards.value(m_keys[index]);
        if (!card) {
            card = makeCard(index);
            card->show();
        }
        if (resting)
            card->loadThumbnail();
    }
}

HistoryItemView* HistoryStripRow::makeCard(qsizetype index)
{
    auto* card = new HistoryItemView(m_services, m_content);
    card->setMedia(m_items[index]);
    const CardKey key = m_keys[index];
    m_cards.insert(key, card);
    placeCard(card, index);
    // The callbacks hold the key and look the index up when called, because reload() may have
    // moved the entry since.
    card->copyLink = [this, key] {
        if (m_indexOf.contains(key))
            m_model.copyLink(m_items[m_indexOf.value(key)]);
    };
    card->restore = [this, key] {
        if (m_indexOf.contains(key))
            m_model.restore(m_items[m_indexOf.value(key)]);
    };
    connect(card, &HistoryItemView::clicked, this, [this, key] { clicked(key); });
    connect(card, &HistoryItemView::doubleClicked, this, [this, card] { m_services.open(card->media().url); });
    connect(card, &HistoryItemView::contextMenuRequested, this, [this, card](QPoint at) {
        CaptureHistoryStore* store = m_model.store();
        if (!store)
            return;
        QMenu* menu = makeHistoryItemMenu(card->media(), m_model, *store, m_services, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    return card;
}

void HistoryStripRow::clicked(const CardKey& key)
{
    const qsizetype index = m_indexOf.value(key, -1);
    if (index < 0)
        return;
    m_model.setSelectedIndex(index);
    m_model.copyLink(m_items[index]);
}

void HistoryStripRow::selectionChanged()
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setSelected(m_indexOf.value(it.key()) == m_model.selectedIndex());
    centreOn(m_model.selectedIndex());
}

void HistoryStripRow::linkStatesChanged()
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setLinkState(m_model.linkState(it.key().first));
}

void HistoryStripRow::centreOn(qsizetype index)
{
    if (index < 0 || index >= m_items.size())
        return;
    const int centre = sidePadding + int(index) * stride + HistoryItemView::tileSize.width() / 2;
    if (m_centring)
        m_centring->stop();
    auto* animation = new QPropertyAnimation(horizontalScrollBar(), "value", this);
    m_centring = animation;
    // A glide stopped midway by the next one does not emit finished, so previews wait for the
    // glide that reaches its end. The pointer is cleared by hand because the deletion is deferred
    // and makeCardsInView() would still see a glide.
    connect(animation, &QAbstractAnimation::finished, this, [this] {
        m_centring = nullptr;
        makeCardsInView();
    });
    // Near the ends the tile cannot be centred: a centre of 300 in a viewport of 1000 gives -200,
    // clamped to 0.
    animation->setEndValue(std::clamp(centre - viewport()->width() / 2, 0, horizontalScrollBar()->maximum()));
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryStripRow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The height decides where cards are centred and the width how many are in view, so both are
    // worked out again.
    reload();
}

void HistoryStripRow::wheelEvent(QWheelEvent* event)
{
    // A plain mouse wheel only turns vertically; the row scrolls sideways either way.
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
    event->accept();
}

} // namespace pelmot
