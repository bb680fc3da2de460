/*
 * Builds the recording settings as four pages in one box, with a segment picker laid over the
 * box's top edge. The page builders run while the members are initialised; the constructor then
 * puts the pages in the box hidden and opens the one named by the stored number. After that both
 * picker signals lead to showPage, which swaps pages and, for the audio and camera page, starts a
 * device listing on a worker thread and refreshes the permission row. The listing's result comes
 * back to the pane's thread and refills the two device menus. Tabs, pages and the shown index
 * share one numbering, so their order has to stay the same everywhere.
 */
#include "Quillmark/Settings/RecordingPane.h"

#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/Defaults.h"
#include "Quillmark/Settings/TranscriptionPermissionRow.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace pelmot {

namespace {
using namespace SettingsControls;

// The number is both label and stored value: 24 becomes the entry "24 FPS" that writes 24. The
// video and GIF menus both use it with their own rates.
std::vector<MenuEntry<std::int64_t>> frameRates(std::initializer_list<std::int64_t> rates)
{
    std::vector<MenuEntry<std::int64_t>> entries;
    for (std::int64_t rate : rates)
        entries.push_back({QStringLiteral("%1 FPS").arg(rate), rate});
    return entries;
}

QIcon swatch(const RGB& colour)
{
    // A new pixmap has undefined contents, so it is cleared to transparent before the dot is
    // drawn. The circle is 11 across and starts at 0.5, which leaves half a pixel on every side of
    // the 12-pixel square for the smoothed edge.
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue)));
    painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    return QIcon(dot);
}

// At least `width`, and wide enough for the longest of `englishEntries` in either language, so the
// menu keeps one width whichever language the interface speaks and cuts no entry in either.
// The English titles of every case of an option enumeration, as its table holds them.
template <OptionEnumeration E>
QStringList englishTitles()
{
    QStringList titles;
    // The length is passed along with the data, so a title need not end in a zero byte.
    for (const auto& entry : OptionTable<E>::cases)
        titles << QString::fromUtf8(entry.title.data(), qsizetype(entry.title.size()));
    return titles;
}

// Measures every entry in English and in Ukrainian, has the style add the room its frame and arrow
// take, and uses the larger of that and `width`. With a width of 130, entries needing 118 give 130
// and entries needing 145 give 145. fixedWidth then still checks the entries really in the menu,
// so `englishEntries` may leave out ones that are plainly shorter.
QComboBox* sizedForEitherLanguage(QComboBox* menu, int width, const QStringList& englishEntries)
{
    const QFontMetrics metrics = menu->fontMetrics();
    int widest = 0;
    for (const QString& english : englishEntries) {
        // An entry without a translation falls back to its English text and is simply measured
        // twice.
        widest = std::max({widest, metrics.horizontalAdvance(english), metrics.horizontalAdvance(L10n::uk().value(english, english))});
    }
    QStyleOptionComboBox option;
    option.initFrom(menu);
    const QSize needed = menu->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), menu);
    return PrefLayout::fixedWidth(menu, std::max(width, needed.width()));
}

// The position of audioAndCamera() in m_pages and of its title among the tabs; moving the page
// means changing this too, or showPage would list devices for the wrong one.
constexpr int audioAndCameraPage = 2;

// Carries both lists from the worker in one result, so the two menus are filled in the same turn.
struct DeviceLists {
    QList<RecordingDevices::Device> microphones;
    QList<RecordingDevices::Device> cameras;
};
} // namespace

// The sub-tab picker, which can also mark no segment: while the box shows a page that no segment
// was chosen for, none looks chosen.
class SegmentBar final : public QTabBar {
public:
    // The base line under the segments would still open under the unmarked current one.
    SegmentBar() { setDrawBase(false); }

    // Changes only the look: the bar keeps its current index, so a repaint is enough and no
    // currentChanged is sent.
    void setMarked(bool marked)
    {
        m_marked = marked;
        update();
    }

protected:
    void initStyleOption(QStyleOptionTab* option, int index) const override
    {
        // The base class fills in the state first; clearing the selected flag before that call
        // would be undone by it.
        QTabBar::initStyleOption(option, index);
        if (!m_marked)
            option->state &= ~QStyle::State_Selected;
    }

private:
    bool m_marked = true;
};

// The window's own colour behind the picker and a little beyond its ends, so that the box's
// border stops short of the segments.
class SegmentBacking final : public QWidget {
public:
    explicit SegmentBacking(QWidget* picker)
    {
        // The side margins of 4 are the strip of backing that shows beyond the picker's ends.
        // Adding the picker to the layout also makes this widget its parent.
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(picker);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().window());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A device menu whose devices come later: until they do it offers the system default alone, and
// each new list puts a menu built from it in place of the last one.
class DeviceMenu final : public QWidget {
public:
    // `name` is kept as a pointer and used again at every rebuild, so it must outlive the menu; a
    // string literal does.
    DeviceMenu(SettingsStore& store, const char* name, std::optional<QString> CaptureSettings::*field)
        : m_store(store), m_name(name), m_field(field), m_layout(new QHBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

    void setDevices(QList<RecordingDevices::Device> devices)
    {
        // An unchanged list leaves the present box alone, so a listing that finds nothing new does
        // not replace a menu the user may have open. An empty first list also counts as unchanged,
        // since m_devices starts empty.
        if (devices == m_devices)
            return;
        m_devices = std::move(devices);
        rebuild();
    }

private:
    void rebuild()
    {
        // The default is stored as no value at all rather than as an id, and stays the first entry
        // whatever devices are found.
        std::vector<MenuEntry<std::optional<QString>>> entries{{L("System default"), std::nullopt}};
        for (const RecordingDevices::Device& device : m_devices)
            entries.push_back({device.name, device.id});
        // Null on the first call, where delete does nothing. Later, deleting the old box also
        // takes it out of the layout, so the new one gets its place instead of standing beside it.
        delete m_menu;
        m_menu = PrefLayout::fixedWidth(menu(m_store, m_name, std::move(entries), m_field), 260);
        m_layout->addWidget(m_menu);
    }

    SettingsStore& m_store;
    const char* m_name;
    std::optional<QString> CaptureSettings::*m_field;
    QHBoxLayout* m_layout;
    QList<RecordingDevices::Device> m_devices;
    QComboBox* m_menu = nullptr;
};

// The page builders run inside the initialiser of m_pages and read m_store, so m_store has to be
// declared before m_pages. They also assign members such as m_microphones, which must not have an
// initialiser that runs later and overwrites the pointer.
RecordingPane::RecordingPane(SettingsStore& store, platform::Defaults& defaults, RecordingDevices devices,
                             Transcriber::ModelCheck speechModels, QWidget* parent)
    : Pane(parent)
    , m_store(store)
    , m_devices(std::move(devices))
    , m_speechModels(std::move(speechModels))
    , m_tabs(new SegmentBar)
    , m_pages{general(), video(), audioAndCamera(), gif()}
{
    for (const QString& title : {L("General"), L("Video"), LiteralText::title(L("Audio & Camera")), QStringLiteral("GIF")})
        m_tabs->addTab(title);
    m_tabs->setObjectName(QString::fromLatin1(tabKey));

    auto* frame = new QWidget;
    // The picker lies over the top edge of the box, hiding the border behind it: both share one
    // cell, the box starting lower and keeping its rows clear of the picker.
    auto* layout = new QGridLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* boxHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(boxHolder);
    holderLayout->setContentsMargins(0, 14, 0, 0);
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    holderLayout->addWidget(box);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 38, 0, 20);
    // A layout gives hidden widgets no room, so the box is only as tall as the page on show.
    for (QWidget* page : m_pages) {
        boxLayout->addWidget(page);
        page->hide();
    }
    // With nothing stored the first page opens. The range is checked on the 64-bit number, before
    // the narrowing to int: 2 opens the audio and camera page, while 7 opens the last page with no
    // segment marked.
    const qint64 stored = defaults.integer(QString::fromLatin1(tabKey)).value_or(0);
    if (stored >= 0 && stored < m_tabs->count()) {
        // The signals are not connected yet, so moving the segment does not open the page;
        // showPage has to be called as well.
        m_tabs->setCurrentIndex(int(stored));
        showPage(int(stored));
    } else {
        // Out of range: the box shows the last sub-tab, and no segment is marked until one is chosen.
        m_tabs->setMarked(false);
        showPage(int(m_pages.size()) - 1);
    }
    // Connected once the first page is up, which must not refit. The wheel and the arrow keys move
    // the current segment as a click does; a click also reaches a segment that is current already
    // while the box shows another page, as it does after an out-of-range stored number.
    auto choose = [this](int index) {
        // tabBarClicked reports -1 for a click that hits no segment, and currentChanged does so
        // for a bar without a current one.
        if (index < 0)
            return;
        // Marking comes before the check below. After an out-of-range number the box shows page 3
        // unmarked; a click on segment 3 needs no page change but must still mark it. A click that
        // raises both signals changes the page once, as the second call finds it already shown.
        m_tabs->setMarked(true);
        if (index == m_shown)
            return;
        showPage(index);
        PrefLayout::refit();
    };
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, choose);
    QObject::connect(m_tabs, &QTabBar::tabBarClicked, this, choose);
    auto* picker = new SegmentBacking(m_tabs);
    layout->addWidget(boxHolder, 0, 0);
    layout->addWidget(picker, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    // Both widgets share a grid cell, so stacking order decides which one covers the other.
    picker->raise();
    // The frame has its own margins of 20, so it goes in as a block and not as a padded section.
    addBlock(frame, false);
}

QWidget* RecordingPane::general()
{
    SettingsStore& store = m_store;
    std::vector<MenuEntry<ClickHighlightColor>> colours;
    for (ClickHighlightColor colour : allCases<ClickHighlightColor>())
        colours.push_back({title(colour), colour});
    QComboBox* colourMenu = menu(store, "clickHighlightColor", std::move(colours), &CaptureSettings::clickHighlightColor);
    // Icons are matched to entries by position, which works because the entries were added above
    // in the order of allCases. Sorting or filtering the menu would put the wrong colour beside a
    // name.
    for (int i = 0; i < colourMenu->count(); ++i)
        colourMenu->setItemIcon(i, swatch(rgb(allCases<ClickHighlightColor>().at(std::size_t(i)))));
    enableWhile(store, colourMenu, [](const CaptureSettings& s) { return s.highlightClicks; });
    return PrefLayout::section({
        PrefLayout::row(L("Controls"), {checkBox(store, L("Show controls while recording"), "showRecordingControls", &CaptureSettings::showRecordingControls)}),
        PrefLayout::row(L("Tray"), {checkBox(store, L("Display recording time"), "showRecordingTime", &CaptureSettings::showRecordingTime)}),
        PrefLayout::row(L("HiDPI"), {checkBox(store, L("Scale HiDPI videos to 1x"), "scaleRetinaVideosTo1x", &CaptureSettings::scaleRetinaVideosTo1x)}),
        PrefLayout::row(L("Cursor"), {checkBox(store, L("Show cursor"), "showCursorInRecordings", &CaptureSettings::showCursorInRecordings),
                                      PrefLayout::line({checkBox(store, L("Highlight clicks"), "highlightClicks", &CaptureSettings::highlightClicks), colourMenu}, 8)}),
        PrefLayout::row(L("Keyboard"), {checkBox(store, L("Show keystrokes"), "showKeystrokes", &CaptureSettings::showKeystrokes)}),
        PrefLayout::row(L("Recording area"), {checkBox(store, L("Remember last selection"), "rememberLastRecordingArea", &CaptureSettings::rememberLastRecordingArea),
                                              checkBox(store, L("Dim screen while recording"), "dimScreenWhileRecording", &CaptureSettings::dimScreenWhileRecording),
                                              checkBox(store, L("Show countdown"), "showCountdown", &CaptureSettings::showCountdown)}),
    });
}

QWidget* RecordingPane::video()
{
    SettingsStore& store = m_store;
    std::vector<MenuEntry<VideoCodec>> codecs = optionEntries<VideoCodec>();
    // These values are not interchangeable with those of the maximum resolution below: "1080p" is
    // stored as 1080 here and as 1920 there. In both menus 0 stands for the original size. Only
    // the longest entries are given for measuring.
    QComboBox* sizes = sizedForEitherLanguage(
        menu<std::int64_t>(store, "uploadVideoResolution", {{QStringLiteral("1080p"), 1080}, {QStringLiteral("720p"), 720}, {QStringLiteral("480p"), 480}, {L("Original size"), 0}},
                           &CaptureSettings::uploadVideoResolution),
        130, {QStringLiteral("1080p"), QStringLiteral("Original size")});
    QComboBox* qualities = sizedForEitherLanguage(menu(store, "uploadVideoQuality", optionEntries<VideoUploadQuality>(), &CaptureSettings::uploadVideoQuality), 150,
                                                  englishTitles<VideoUploadQuality>());
    QWidget* compression = PrefLayout::line({sizes, qualities}, 8);
    // The condition sits on the line that holds both boxes, so they are enabled and disabled
    // together.
    enableWhile(store, compression, [](const CaptureSettings& s) { return s.compressVideosBeforeUpload; });
    return PrefLayout::section({
        PrefLayout::row(L("Video FPS"), {PrefLayout::fixedWidth(menu(store, "videoFPS", frameRates({24, 30, 60}), &CaptureSettings::videoFPS), 200)}),
        PrefLayout::row(L("Video Encoder"), {PrefLayout::fixedWidth(menu(store, "videoCodec", std::move(codecs), &CaptureSettings::videoCodec), 200)}),
        PrefLayout::row(L("Max resolution"),
                        {PrefLayout::fixedWidth(menu<std::int64_t>(store, "maxVideoResolution",
                                                                {{L("Original"), 0}, {QStringLiteral("4K"), 3840}, {QStringLiteral("1440p"), 2560}, {QStringLiteral("1080p"), 1920}, {QStringLiteral("720p"), 1280}},
                                                                &CaptureSettings::maxVideoResolution),
                                             200),
                         PrefLayout::note(L("Set maximum resolution to reduce file size and upload time."))}),
        PrefLayout::row(L("Cloud upload"), {checkBox(store, L("Compress videos before upload"), "compressVideosBeforeUpload", &CaptureSettings::compressVideosBeforeUpload),
                                            compression,
                                            PrefLayout::note(L("Smaller videos upload and play faster. The file on your computer stays as recorded."))}),
        PrefLayout::row(L("Editor"), {checkBox(
                                         store, L("Open Video Editor after recording"), "afterRecording.openEditor",
                                         [](const CaptureSettings& s) { return s.afterRecording.openEditor; },
                                         [](CaptureSettings& s, bool on) { s.afterRecording.openEditor = on; })}),
    });
}

// Hides the old page before showing the new one, so the box never has to make room for two. A
// negative m_shown means no page is up yet. The index is not checked here; callers pass one that
// lies within m_pages. Refitting the window is left to the caller too, because the first page is
// shown during construction.
void RecordingPane::showPage(int index)
{
    if (m_shown >= 0)
        m_pages[std::size_t(m_shown)]->hide();
    m_shown = index;
    m_pages[std::size_t(index)]->show();
    // Done at every visit, not just the first, so devices plugged in since then turn up and the
    // permission is asked for anew.
    if (index == audioAndCameraPage) {
        listDevices();
        m_transcriptionPermission->refresh();
    }
}

void RecordingPane::listDevices()
{
    // One listing at a time: a second request while the first is out would only repeat it.
    if (m_listing)
        return;
    m_listing = true;
    // The watcher is a child of the pane and so goes with it: if the pane is destroyed while the
    // worker is still busy, the handler below is not called.
    auto* watcher = new QFutureWatcher<DeviceLists>(this);
    QObject::connect(watcher, &QFutureWatcher<DeviceLists>::finished, this, [this, watcher] {
        // Cleared on the pane's own thread, where it was also set, so the flag needs no lock.
        m_listing = false;
        const DeviceLists lists = watcher->result();
        m_microphones->setDevices(lists.microphones);
        m_cameras->setDevices(lists.cameras);
        watcher->deleteLater();
    });
    // The worker gets its own copy of the device functions and never touches the pane, which may
    // be gone before they return. The future is set after the connection is made, so that a quick
    // result cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run([devices = m_devices] { return DeviceLists{devices.microphones(), devices.cameras()}; }));
}

QWidget* RecordingPane::audioAndCamera()
{
    SettingsStore& store = m_store;
    m_microphones = new DeviceMenu(store, "microphoneDeviceID", &CaptureSettings::microphoneDeviceID);
    m_cameras = new DeviceMenu(store, "cameraDeviceID", &CaptureSettings::cameraDeviceID);
    // The condition is tied to the DeviceMenu and not to the box inside it, which rebuild()
    // replaces; a new box takes on the enabled state of its parent.
    enableWhile(store, m_microphones, [](const CaptureSettings& s) { return s.recordMicrophone; });
    QCheckBox* mix = checkBox(store, L("Mix into one track"), "mixAudioTracks", &CaptureSettings::mixAudioTracks);
    // Mixing needs two sources, so the checkbox is enabled only while computer audio and the
    // microphone are both recorded.
    enableWhile(store, mix, [](const CaptureSettings& s) { return s.recordSystemAudio && s.recordMicrophone; });
    // The row is given a question, not an answer: the language is read from the store at each
    // call, so a language changed on another pane counts the next time showPage refreshes the row.
    m_transcriptionPermission = new TranscriptionPermissionRow([this] {
        return Transcriber::permission(m_store.value().ocrLanguage, m_speechModels);
    });
    return PrefLayout::section({
        PrefLayout::row(L("Audio"), {checkBox(store, L("Record computer audio"), "recordSystemAudio", &CaptureSettings::recordSystemAudio),
                                     checkBox(store, L("Record microphone"), "recordMicrophone", &CaptureSettings::recordMicrophone), m_microphones, mix,
                                     PrefLayout::note(L("Turn off to keep computer audio and the microphone as two separate tracks, for mixing in a video editor.")),
                                     checkBox(store, L("Record audio in mono"), "monoAudio", &CaptureSettings::monoAudio)}),
        PrefLayout::row(L("Camera"), {checkBox(store, L("Show camera while recording"), "recordCamera", &CaptureSettings::recordCamera),
                                      m_cameras,
                                      PrefLayout::line({sizedForEitherLanguage(menu(store, "cameraSize", optionEntries<CameraBubbleSize>(), &CaptureSettings::cameraSize), 110,
                                                                               englishTitles<CameraBubbleSize>()),
                                                        sizedForEitherLanguage(menu(store, "cameraShape", optionEntries<CameraBubbleShape>(), &CaptureSettings::cameraShape), 142,
                                                                               englishTitles<CameraBubbleShape>())},
                                                       8),
                                      PrefLayout::note(L("Drag the camera bubble anywhere while recording; it is part of the video."))}),
        PrefLayout::row(L("Transcription"), {checkBox(store, L("Transcribe recordings"), "transcribeRecordings", &CaptureSettings::transcribeRecordings),
                                             PrefLayout::note(L("Speech in video recordings is turned into text on this computer, sent along with Cloud uploads and available as Copy Transcript in the Quick Access menu. Language: Advanced → Text recognition.")),
                                             m_transcriptionPermission}),
    });
}

QWidget* RecordingPane::gif()
{
    SettingsStore& store = m_store;
    // The original size is stored as 10000 here, not as 0 as in the video menus, so code that
    // treats 0 as "original" does not carry over to gifMaxWidth.
    return PrefLayout::section({
        PrefLayout::row(L("GIF FPS"), {PrefLayout::fixedWidth(menu(store, "gifFPS", frameRates({10, 15, 20, 30}), &CaptureSettings::gifFPS), 200)}),
        PrefLayout::row(L("GIF size"), {PrefLayout::fixedWidth(menu<std::int64_t>(store, "gifMaxWidth",
                                                                               {{L("Small (640 px)"), 640}, {L("Medium (960 px)"), 960}, {L("Large (1280 px)"), 1280}, {L("Original"), 10000}},
                                                                               &CaptureSettings::gifMaxWidth),
                                                            200)}),
    });
}

} // namespace pelmot
