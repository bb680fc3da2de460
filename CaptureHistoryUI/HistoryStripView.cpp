/*
 * Builds the strip's header and a two-page stack, then keeps both in step with the store. A click
 * on a segment or typed text goes to the store, whose change signals come back to storeChanged(),
 * which sets the controls, picks the page and reloads the row. The loop ends there because the
 * handlers listen to idClicked and textEdited, which setChecked() and setText() do not emit.
 * makeHeader() and makeEmptyState() must both have run before the first storeChanged(), since it
 * uses the widgets they create.
 */
#include "CaptureHistoryUI/HistoryStripView.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryFilter.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/HistoryStripRow.h"
#include "Localization/L10n.h"
#include "Platform/Symbols.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// The strip is always dark, whatever the desktop's theme.
QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(30, 30, 34));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, QColor(60, 60, 66));
    // Fully transparent, so a field filled with Base lets the box behind it show.
    palette.setColor(QPalette::Base, QColor(0, 0, 0, 0));
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

const char* segmentStyle = R"(
QPushButton { color: white; background: rgba(255,255,255,20); border: none; padding: 4px 14px; }
QPushButton:checked { background: rgba(255,255,255,64); }
QPushButton#first { border-top-left-radius: 7px; border-bottom-left-radius: 7px; }
QPushButton#last { border-top-right-radius: 7px; border-bottom-right-radius: 7px; }
)";
} // namespace

HistoryStripView::HistoryStripView(HistoryStripModel& model, const HistoryStripServices& services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_row(new HistoryStripRow(model, services))
{
    setPalette(darkPalette(palette()));
    // The view can hold the keyboard focus itself; the header's buttons refuse it, so a click on
    // them leaves the focus where it was.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    // A little less room above the header than below it would leave the Restore button cut off.
    layout->setContentsMargins(0, 30, 0, 16);
    // No spacing under the header: the row takes that room into its own height and centres its
    // cards in it, so a hovered card rises into the gap instead of being cut by the row's edge.
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    m_content = new QStackedWidget;
    // Page 0 is the row and page 1 the empty state; storeChanged() selects the latter by that
    // number.
    m_content->addWidget(m_row);
    m_content->addWidget(makeEmptyState());
    layout->addWidget(m_content, 1);

    // Without a store nothing is connected and storeChanged() returns early, leaving the row's
    // page in front.
    if (CaptureHistoryStore* store = model.store()) {
        connect(store, &CaptureHistoryStore::allMediaChanged, this, &HistoryStripView::storeChanged);
        connect(store, &CaptureHistoryStore::filterChanged, this, &HistoryStripView::storeChanged);
        connect(store, &CaptureHistoryStore::queryChanged, this, &HistoryStripView::storeChanged);
    }
    storeChanged();
}

QWidget* HistoryStripView::makeHeader()
{
    auto* header = new QWidget;
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(24, 0, 24, 0);

    auto* segments = new QWidget;
    segments->setStyleSheet(QString::fromLatin1(segmentStyle));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(1);
    m_filters = new QButtonGroup(this);
    m_filters->setExclusive(true);
    for (qsizetype i = 0; i < qsizetype(HistoryFilterInfo::allCases.size()); ++i) {
        const HistoryFilter filter = HistoryFilterInfo::allCases[i];
        auto* segment = new QPushButton(HistoryFilterInfo::localizedTitle(filter));
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::NoFocus);
        // The style sheet finds the two ends by these names to round their outer corners; a name
        // set after styling would need a repolish.
        if (i == 0)
            segment->setObjectName(QStringLiteral("first"));
        else if (i + 1 == qsizetype(HistoryFilterInfo::allCases.size()))
            segment->setObjectName(QStringLiteral("last"));
        // The id is the position in allCases; the click handler and storeChanged() both translate
        // through it.
        m_filters->addButton(segment, int(i));
        segmentRow->addWidget(segment);
    }
    connect(m_filters, &QButtonGroup::idClicked, this, [this](int id) {
        if (CaptureHistoryStore* store = m_model.store())
            store->setFilter(HistoryFilterInfo::allCases[id]);
        // The old index counted places in the previous list, so the selection goes back to the
        // first item.
        m_model.setSelectedIndex(0);
    });
    // Both header parts share cell 0,0, so the segments centre on the full width and not on what
    // the search box leaves free.
    grid->addWidget(segments, 0, 0, Qt::AlignCenter);

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    auto* searchBox = new QWidget;
    searchBox->setObjectName(QStringLiteral("searchBox"));
    // Bound to the object name, the background stays on the box and is not applied to the label
    // inside it as well.
    searchBox->setStyleSheet(QStringLiteral("#searchBox { background: rgba(255,255,255,20); border-radius: 7px; }"
                                            "QLineEdit { background: transparent; border: none; color: white; }"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 5, 8, 5);
    searchRow->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(platform::Symbols::pixmap(QStringLiteral("magnifyingglass"), 13, QColor(255, 255, 255, 150), devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(L("Search"));
    m_search->setFixedWidth(160);
    m_search->setFrame(false);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (CaptureHistoryStore* store = m_model.store())
            store->setQuery(text);
        m_model.setSelectedIndex(0);
    });
    searchRow->addWidget(m_search);
    trailingRow->addStretch(1);
    trailingRow->addWidget(searchBox);

    m_clearMenu = new QToolButton;
    m_clearMenu->setAutoRaise(true);
    m_clearMenu->setFocusPolicy(Qt::NoFocus);
    m_clearMenu->setIcon(platform::Symbols::icon(QStringLiteral("ellipsis"), 18));
    m_clearMenu->setFixedSize(24, 24);
    m_clearMenu->setPopupMode(QToolButton::InstantPopup);
    m_clearMenu->setStyleSheet(QStringLiteral("QToolButton { border: none; color: white; } QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_clearMenu);
    // The model's clear callback is looked up when the action fires, so it may be assigned after
    // the view is built.
    menu->addAction(L("Clear History"), this, [this] { m_model.clear(); });
    m_clearMenu->setMenu(menu);
    trailingRow->addWidget(m_clearMenu);
    // Over the centred segments' cell only as wide as its own controls, or it would take their clicks.
    grid->addWidget(trailing, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    return header;
}

QWidget* HistoryStripView::makeEmptyState()
{
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(8);
    column->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(platform::Symbols::pixmap(QStringLiteral("photo.on.rectangle.angled"), 28, QColor(255, 255, 255, 90), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    m_emptyText = new QLabel;
    // The sentence quotes the search as typed.
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    column->addWidget(m_emptyText);
    column->addStretch(1);
    return empty;
}

QString HistoryStripView::emptyMessage() const
{
    // The label keeps its last sentence after the row returns, so the page in front decides, not
    // the text.
    return m_content->currentWidget() == m_row ? QString() : m_emptyText->text();
}

void HistoryStripView::storeChanged()
{
    CaptureHistoryStore* store = m_model.store();
    if (!store)
        return;
    // A filter that is not in allCases gives an id one past the last, such as 3 for three cases.
    // No button has it, so button() returns null and the segments stay as they are.
    if (QAbstractButton* segment = m_filters->button(int(std::find(HistoryFilterInfo::allCases.begin(),
                                                                   HistoryFilterInfo::allCases.end(), store->filter())
                                                         - HistoryFilterInfo::allCases.begin())))
        segment->setChecked(true);
    // When the texts agree the field is left alone, as setText() would move the cursor to the end
    // in the middle of typing.
    if (m_search->text() != store->query())
        m_search->setText(store->query());
    if (const auto message = store->localizedEmptyMessage()) {
        m_emptyText->setText(*message);
        m_content->setCurrentIndex(1);
    } else {
        m_content->setCurrentWidget(m_row);
    }
    // Also runs while the empty page is in front, so that cards of files gone from the list are
    // deleted.
    m_row->reload();
}

void HistoryStripView::paintEvent(QPaintEvent*)
{
    // Without a blurring compositor the band cannot be frosted glass; a dark, almost opaque tint
    // keeps the cards readable over anything.
    QPainter painter(this);
    // Qt paints a parent before its children, so this fill lies under the header and the cards.
    painter.fillRect(rect(), QColor(22, 22, 26, 235));
}

} // namespace pelmot
