/*
 * Builds a tab bar above a stack of three pages and ties every row on them to a field of the
 * settings store. Each page is a painted plate with a form layout, and its rows come from the
 * SettingsControls helpers, which get the store, a name and the field to edit. The constructor
 * makes all pages at once, and afterwards the only link kept here is the one from the tab bar to
 * the stack. That link goes by index, so tabs and pages must be added in the same order.
 */
#include "Quillmark/Recording/RecordingSettingsPopover.h"

#include "Localization/L10n.h"
#include "Quillmark/Shared/SettingsControls.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QFormLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace pelmot {

using namespace SettingsControls;

namespace {

// One size for all pages, so changing tabs never resizes the popover.
constexpr QSize popoverSize(400, 380);

// The rounded plate of a grouped form, painted rather than styled so that the rows keep the
// popover's palette.
class GroupPlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fill and border are both the text colour made nearly transparent, so the plate stands
        // out slightly on a light palette as on a dark one.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.08f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // A pen 1 wide is centred on its path. Moved in by half, the border of a plate 100 wide
        // runs from 0.5 to 99.5 and covers 0 to 1 and 99 to 100, whole pixels at 1x and nothing
        // clipped at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// One grouped form: a rounded plate holding the page's rows.
QFormLayout* group(QWidget* page)
{
    // Constructing the layout with the page installs it there, so the page owns it and callers
    // only add rows.
    auto* form = new QFormLayout(page);
    form->setContentsMargins(12, 10, 12, 10);
    form->setVerticalSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// A page's rows stay at the top of the form, as a short group does.
QWidget* topAligned(QWidget* page)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // The stretch takes the height left over; without it the plate would grow to fill the stack.
    layout->addStretch(1);
    return holder;
}

// Menu entries labelled with their own value, in the order given: 24 becomes the entry "24"
// storing 24.
std::vector<MenuEntry<std::int64_t>> numbers(std::initializer_list<std::int64_t> values)
{
    std::vector<MenuEntry<std::int64_t>> entries;
    for (std::int64_t value : values)
        entries.push_back({QString::number(value), value});
    return entries;
}

} // namespace

RecordingSettingsPopover::RecordingSettingsPopover(SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_tabs(new QTabBar)
    , m_pages(new QStackedWidget)
{
    setFixedSize(popoverSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    m_tabs->setObjectName(QStringLiteral("pages"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->addTab(L("General"));
    m_tabs->addTab(L("Video"));
    m_tabs->addTab(QStringLiteral("GIF"));
    // The tab bar and the stack are made without a parent; adding them to this layout makes them
    // children of the popover, which then deletes them.
    layout->addWidget(m_tabs, 0, Qt::AlignHCenter);

    m_pages->addWidget(topAligned(generalPage()));
    m_pages->addWidget(topAligned(videoPage()));
    m_pages->addWidget(topAligned(gifPage()));
    layout->addWidget(m_pages, 1);
    // Connected after the tabs are added, which loses nothing: the first tab and the first page
    // become current by themselves, both at index 0.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}

QWidget* RecordingSettingsPopover::generalPage()
{
    auto* page = new GroupPlate;
    QFormLayout* form = group(page);
    const struct {
        const char* title;
        const char* name;
        bool CaptureSettings::*field;
    } toggles[] = {
        {"Show controls while recording", "showRecordingControls", &CaptureSettings::showRecordingControls},
        {"Display recording time in the tray", "showRecordingTime", &CaptureSettings::showRecordingTime},
        {"Scale HiDPI videos to 1x", "scaleRetinaVideosTo1x", &CaptureSettings::scaleRetinaVideosTo1x},
        {"Show cursor", "showCursorInRecordings", &CaptureSettings::showCursorInRecordings},
        {"Highlight clicks", "highlightClicks", &CaptureSettings::highlightClicks},
        {"Show keystrokes", "showKeystrokes", &CaptureSettings::showKeystrokes},
        {"Remember last selection", "rememberLastRecordingArea", &CaptureSettings::rememberLastRecordingArea},
        {"Dim screen while recording", "dimScreenWhileRecording", &CaptureSettings::dimScreenWhileRecording},
        {"Show countdown", "showCountdown", &CaptureSettings::showCountdown},
    };
    // A row needs only a line in the table, as long as its setting is a bool directly in
    // CaptureSettings. The title is the key that L translates.
    for (const auto& toggle : toggles)
        form->addRow(checkBox(m_store, L(toggle.title), toggle.name, toggle.field));
    return page;
}

QWidget* RecordingSettingsPopover::videoPage()
{
    auto* page = new GroupPlate;
    QFormLayout* form = group(page);
    form->addRow(L("Video FPS"), menu(m_store, "videoFPS", numbers({24, 30, 60}), &CaptureSettings::videoFPS));
    form->addRow(L("Video Encoder"), menu(m_store, "videoCodec", optionEntries<VideoCodec>(), &CaptureSettings::videoCodec));
    // The resolutions are stored as the longer side of a 16:9 picture, so 1080p stores 1920, and
    // "Original" stores 0.
    form->addRow(L("Max resolution"),
                 menu<std::int64_t>(m_store, "maxVideoResolution",
                                    {{L("Original"), 0}, {QStringLiteral("4K"), 3840}, {QStringLiteral("1440p"), 2560},
                                     {QStringLiteral("1080p"), 1920}, {QStringLiteral("720p"), 1280}},
                                    &CaptureSettings::maxVideoResolution));
    form->addRow(checkBox(m_store, L("Record audio in mono"), "monoAudio", &CaptureSettings::monoAudio));
    // A member pointer cannot reach into the nested afterRecording, so this row passes a getter
    // and a setter instead.
    form->addRow(checkBox(
        m_store, L("Open Video Editor after recording"), "afterRecording.openEditor",
        [](const CaptureSettings& s) { return s.afterRecording.openEditor; },
        [](CaptureSettings& s, bool on) { s.afterRecording.openEditor = on; }));
    return page;
}

QWidget* RecordingSettingsPopover::gifPage()
{
    auto* page = new GroupPlate;
    QFormLayout* form = group(page);
    form->addRow(L("GIF FPS"), menu(m_store, "gifFPS", numbers({10, 15, 20, 30}), &CaptureSettings::gifFPS));
    // "Original" is 10000 here, not 0 as for the video resolution: the session hands the number
    // unchanged to the GIF export as its maximum width.
    form->addRow(L("GIF size"), menu<std::int64_t>(m_store, "gifMaxWidth",
                                                   {{L("Small (640)"), 640}, {L("Medium (960)"), 960},
                                                    {L("Large (1280)"), 1280}, {L("Original"), 10000}},
                                                   &CaptureSettings::gifMaxWidth));
    return page;
}

} // namespace pelmot
