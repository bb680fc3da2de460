/*
 * Builds the toolbar and a stack that shows either the grid or a sentence saying why it is empty.
 * Input travels one way: chips, search field and menu change the store, the store signals, and
 * refresh() brings every control in line with it. Previews are requested just for tiles in view,
 * so scrolling, resizing, showing and refreshing each end in loadVisibleThumbnails().
 */
#include "CaptureHistoryUI/HistoryPanelView.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryFilterChip.h"
#include "CaptureHistoryUI/HistoryPanelGrid.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "CaptureHistoryUI/HistoryTile.h"
#include "Localization/L10n.h"
#include "Platform/Symbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelmot {

HistoryPanelView::HistoryPanelView(CaptureHistoryStore& store, OpenCallback onOpen, const HistoryStripServices& services,
                                   QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_onOpen(std::move(onOpen))
    , m_services(services)
{
    setMinimumSize(560, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Has to come before refresh(), which uses the chips, search field and clear button made here.
    layout->addWidget(makeToolbar());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_content = new QStackedWidget;
    m_empty = new QLabel;
    // The sentence quotes the search as typed.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_grid = new HistoryPanelGrid(services);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the grid but does not resize it, so showEvent() and
    // eventFilter() set the grid's width by hand.
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryPanelView::loadVisibleThumbnails);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_scroll);
    layout->addWidget(m_content, 1);

    connect(m_grid, &HistoryPanelGrid::openRequested, this, [this](const CaptureMedia& media) { m_onOpen(media); });
    connect(m_grid, &HistoryPanelGrid::menuRequested, this, [this](const CaptureMedia& media, QPoint position) {
        QMenu* menu = makeTileMenu(media, this);
        // popup() returns at once, so the menu has to live on the heap and delete itself when
        // dismissed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(position);
    });
    connect(&store, &CaptureHistoryStore::allMediaChanged, this, &HistoryPanelView::refresh);
    connect(&store, &CaptureHistoryStore::filterChanged, this, &HistoryPanelView::refresh);
    connect(&store, &CaptureHistoryStore::queryChanged, this, &HistoryPanelView::refresh);
    m_ageClock.setInterval(30'000);
    // Only repaints the tiles; their records and previews stay as they are.
    connect(&m_ageClock, &QTimer::timeout, m_grid, [this] {
        for (HistoryTile* tile : m_grid->tiles())
            tile->update();
    });
    m_ageClock.start();
    // The store's signals report changes only, so the first fill is done by hand. Previews wait
    // for showEvent(), as the view is not visible yet.
    refresh();
}

QWidget* HistoryPanelView::makeToolbar()
{
    auto* toolbar = new QWidget;
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (HistoryFilter filter : HistoryFilterInfo::allCases) {
        auto* chip = new HistoryFilterChip(HistoryFilterInfo::localizedTitle(filter));
        connect(chip, &HistoryFilterChip::clicked, this, [this, filter] { m_store.setFilter(filter); });
        m_chips.insert(filter, chip);
        chips->addWidget(chip);
    }
    layout->addLayout(chips);
    layout->addSpacing(8);
    layout->addStretch(1);
    layout->addWidget(makeSearchField());
    return toolbar;
}

QWidget* HistoryPanelView::makeSearchField()
{
    auto* field = new QFrame;
    field->setObjectName(QStringLiteral("historySearch"));
    field->setMaximumWidth(260);
    field->setStyleSheet(QStringLiteral("#historySearch { background: rgba(128,128,128,40); border-radius: 7px; }"));
    auto* layout = new QHBoxLayout(field);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    auto* glass = new QLabel;
    glass->setPixmap(platform::Symbols::pixmap(QStringLiteral("magnifyingglass"), 12, secondary, devicePixelRatioF()));
    layout->addWidget(glass);
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("background: transparent;"));
    m_search->setPlaceholderText(L("Search app, window or file name"));
    m_search->installEventFilter(this);
    // textEdited reports the user's typing but not setText(), so refresh() can write the query
    // back without starting a loop.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_store.setQuery(text); });
    layout->addWidget(m_search, 1);
    m_clear = new QToolButton;
    m_clear->setAutoRaise(true);
    m_clear->setIcon(platform::Symbols::pixmap(QStringLiteral("xmark.circle.fill"), 12, secondary, devicePixelRatioF()));
    m_clear->setToolTip(L("Clear search"));
    m_clear->setCursor(Qt::ArrowCursor);
    // Keeps the keyboard in the search field when the button is clicked.
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_store.setQuery(QString()); });
    layout->addWidget(m_clear);
    return field;
}

// The actions hold their own copy of the record, or of its URL, so they still work after a refresh
// has deleted the tile. The parent may be another widget that outlives this view, hence the
// guarded pointer.
QMenu* HistoryPanelView::makeTileMenu(const CaptureMedia& media, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<HistoryPanelView> self(this);
    menu->addAction(L("Open"), [self, media] {
        if (self)
            self->m_onOpen(media);
    });
    // Holds a reference to the services, which must outlive the menu.
    menu->addAction(L("Show in Folder"), [&services = m_services, url = media.url] { services.reveal(url); });
    menu->addSeparator();
    menu->addAction(L("Remove from History"), [self, media] {
        if (self)
            self->m_store.remove(media);
    });
    return menu;
}

bool HistoryPanelView::showsGrid() const
{
    return m_content->currentWidget() == m_scroll;
}

void HistoryPanelView::refresh()
{
    const QMap<HistoryFilter, qsizetype> counts = m_store.countsByFilter();
    for (auto [filter, chip] : m_chips.asKeyValueRange()) {
        // A filter missing from the counts shows 0.
        chip->setCount(counts.value(filter, 0));
        chip->setSelected(m_store.filter() == filter);
    }
    // setText() moves the cursor to the end, so it is skipped when the text already matches;
    // otherwise typing in the middle of a word would throw the cursor out of place.
    if (m_search->text() != m_store.query())
        m_search->setText(m_store.query());
    m_clear->setVisible(!m_store.query().isEmpty());
    if (const auto message = m_store.localizedEmptyMessage()) {
        m_empty->setText(*message);
        m_content->setCurrentWidget(m_empty);
        // Deletes the tiles, so their previews are requested anew when the grid returns.
        m_grid->setMedia({});
        return;
    }
    m_grid->setMedia(m_store.visibleMedia());
    // The grid must be the current page before previews are asked for, because
    // loadVisibleThumbnails() does nothing while the sentence shows.
    m_content->setCurrentWidget(m_scroll);
    loadVisibleThumbnails();
}

void HistoryPanelView::loadVisibleThumbnails()
{
    if (!isVisible() || !showsGrid())
        return;
    // The scroll value is the grid's y at the top of the viewport. Scrolled to 300 with a viewport
    // 400 high, tiles touching rows 300 to 699 get their previews.
    const QRect viewport(QPoint(0, m_scroll->verticalScrollBar()->value()), m_scroll->viewport()->size());
    m_grid->loadThumbnailsIn(viewport);
}

void HistoryPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
    // The layout must precede the preview request, which goes by tile positions. The fixed width
    // also matters later: setMedia() lays out for the grid's own width.
    m_grid->layoutFor(m_scroll->viewport()->width());
    m_grid->setFixedWidth(m_scroll->viewport()->width());
    loadVisibleThumbnails();
}

bool HistoryPanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape is consumed even when the search is already empty, so it does not travel on to a
        // parent that might act on it.
        m_store.setQuery(QString());
        return true;
    }
    // The search field sends events here while the toolbar is being built, when m_scroll is still
    // null. A resize is handled but not consumed.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const int width = m_scroll->viewport()->width();
        m_grid->setFixedWidth(width);
        m_grid->layoutFor(width);
        loadVisibleThumbnails();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelmot
