/*
 * Builds the window that plays, trims, exports and uploads one video. The trim bar holds the trim
 * and the length; the timeline, the playback range, the labels and the export job are all derived
 * from it. Two flags, for trimming and exporting, decide which controls respond, and
 * `updateControls` has to run after either changes. Saving and uploading both go through
 * `exportTo`, which takes the options from the controls and hands them to a worker thread. Code
 * that resumes after an await checks a weak pointer before touching the window.
 */
#include "RecordingKit/VideoEditorController.h"

#include "CaptureKit/DialogFolders.h"
#include "Localization/FileDialogs.h"
#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/AlertLayout.h"
#include "Platform/ScreenFit.h"
#include "Platform/Symbols.h"
#include "RecordingKit/TrimmedPlayback.h"
#include "RecordingKit/UploadFolder.h"
#include "RecordingKit/VideoSourceInfo.h"
#include "RecordingKit/VideoStage.h"
#include "RecordingKit/VideoTimeline.h"
#include "RecordingKit/VideoTrimBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace pelmot {

namespace {

// The pop-up's index selects from this array, so its items must be added in the same order.
constexpr std::array gifFrameRates{10, 15, 20};
// Between a label and its pop-up, and between the controls of a row. The rows sit in a root
// layout without spacing, which they would otherwise inherit.
constexpr int labelGap = 6;
constexpr int controlGap = 10;

template <typename T, size_t N>
T entry(const std::array<T, N>& entries, const QComboBox* popup)
{
    // A pop-up without a selection reports -1, which falls back to the first entry, as does an
    // index past the end.
    const int index = popup->currentIndex();
    return entries[index >= 0 && index < static_cast<int>(N) ? index : 0];
}

// Puts a label and its control in one widget, so that hiding the box, as `optionsChanged` does
// with the quality row, hides both.
QWidget* group(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(labelGap);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return box;
}

QLabel* secondaryLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = QApplication::font();
    // Scaled from the application's font, so a 10-point font gives 8.5. The fixed-width family
    // keeps the text from shifting sideways as the digits of a running time change.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    label->setFont(font);
    return label;
}

QString extension(VideoExport::Format format)
{
    return format == VideoExport::Format::gif ? QStringLiteral("gif") : QStringLiteral("mp4");
}

// The default for `chooseDestination`. A cancelled dialog becomes an empty string, which `saveAs`
// takes as a reason to stop.
QString chooseWithDialog(QWidget* parent, const QString& proposed, VideoExport::Format format)
{
    const QString filter = format == VideoExport::Format::gif ? QStringLiteral("GIF (*.gif)")
                                                              : QStringLiteral("MP4 (*.mp4)");
    return FileDialogs::askSaveFile(parent, proposed, filter).value_or(QString());
}

} // namespace

VideoEditorController::VideoEditorController(QUrl videoURL, OnSaved onSaved, OnUpload onUpload)
    : chooseDestination(chooseWithDialog), m_videoURL(std::move(videoURL)), m_onSaved(std::move(onSaved)),
      m_onUpload(std::move(onUpload)), m_stage(new VideoStage(m_videoURL, this)),
      m_playback(new TrimmedPlayback(this)), m_timeline(new VideoTimeline(this)),
      m_timeLabel(secondaryLabel(this)), m_trimBar(new VideoTrimBar(this)),
      m_trimButton(new QPushButton(L("Trim"), this)), m_rangeLabel(secondaryLabel(this)),
      m_formatPopup(new QComboBox(this)), m_resolutionPopup(new QComboBox(this)), m_qualityPopup(new QComboBox(this)),
      m_fpsPopup(new QComboBox(this)), m_gifWidthPopup(new QComboBox(this)), m_estimateLabel(secondaryLabel(this)),
      m_uploadButton(new QPushButton(L(TextContext{"button"}, "Upload"), this)), m_muteCheckbox(new QCheckBox(L("Mute audio"), this)),
      m_progress(new QProgressBar(this)), m_saveAsButton(new QPushButton(L("Save As…"), this)),
      m_saveButton(new QPushButton(L("Save"), this)), m_qualityRow(nullptr)
{
    // Connected before anything asks the stage for a player, so the playback does not miss the one
    // it makes.
    connect(m_stage, &VideoStage::playerMade, m_playback, &TrimmedPlayback::attach);
    setWindowTitle(L("Video Editor — %@", LiteralText::windowTitle(m_videoURL.fileName())));
    setMinimumSize(platform::ScreenFit::bounded(*this, QSize(640, 420)));
    resize(platform::ScreenFit::bounded(*this, QSize(900, 620)));
    buildUI();
    // Returns once the read is waiting on its worker, so the window is usable before the length,
    // size and frame rate are known.
    loadSourceInfo();
}

VideoEditorController::~VideoEditorController() = default;

// Fills the pop-ups before connecting their signals. Otherwise setting the initial format could
// run `optionsChanged` while `m_qualityRow` is still null. The updates missed that way are made by
// hand at the end.
void VideoEditorController::buildUI()
{
    auto* play = new QToolButton(this);
    play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(play, &QToolButton::clicked, this, &VideoEditorController::togglePlayback);
    // Also emitted when Play is pressed before the video has loaded, so the icon answers the click
    // at once.
    connect(m_playback, &TrimmedPlayback::playingChanged, play, [this, play](bool playing) {
        play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    });
    connect(m_playback, &TrimmedPlayback::positionChanged, this, [this](double seconds) {
        m_timeline->setPosition(seconds);
        updateTimeLabel();
    });
    connect(m_timeline, &VideoTimeline::seekRequested, this, &VideoEditorController::seek);
    // The timeline only asks for a new trim. The bar holds it, and `updateTimeline` reads it back
    // from there.
    connect(m_timeline, &VideoTimeline::trimRequested, m_trimBar, &VideoTrimBar::setTrim);

    // Named so that accessibility tools and tests can tell the controls apart.
    for (auto [control, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {m_stage, "video"}, {m_trimButton, "trimButton"}, {m_trimBar, "trimBar"}, {m_timeline, "timeline"}, {m_timeLabel, "timeLabel"}, {m_rangeLabel, "rangeLabel"}, {m_formatPopup, "formatPopup"},
             {m_resolutionPopup, "resolutionPopup"}, {m_qualityPopup, "qualityPopup"}, {m_estimateLabel, "estimateLabel"}, {m_muteCheckbox, "muteCheckbox"}, {m_saveButton, "saveButton"},
             {m_uploadButton, "uploadButton"}, {m_fpsPopup, "fpsPopup"}, {m_gifWidthPopup, "gifWidthPopup"}})
        control->setObjectName(QLatin1String(name));
    m_trimButton->setIcon(platform::Symbols::icon(QStringLiteral("scissors")));
    m_trimButton->setCheckable(true);
    m_estimateLabel->setToolTip(L("Estimated file size"));
    // The order matters: `format` takes index 1 for GIF and anything else for MP4.
    m_formatPopup->addItems({QStringLiteral("MP4"), QStringLiteral("GIF")});
    // A GIF is saved as a GIF unless the user asks for a video.
    m_formatPopup->setCurrentIndex(VideoExport::formatOf(m_videoURL.toLocalFile()) == Format::gif ? 1 : 0);
    // These pop-ups are filled in the order of their `allCases`, because `entry` turns the chosen
    // index straight back into a case.
    for (ExportResolution resolution : ExportResolutionInfo::allCases)
        m_resolutionPopup->addItem(ExportResolutionInfo::title(resolution));
    for (ExportQuality quality : ExportQualityInfo::allCases)
        m_qualityPopup->addItem(ExportQualityInfo::title(quality));
    for (int fps : gifFrameRates)
        m_fpsPopup->addItem(L("%d fps", fps));
    // Index 1 is 15 frames per second.
    m_fpsPopup->setCurrentIndex(1);
    for (GIFWidth width : GIFWidthInfo::allCases)
        m_gifWidthPopup->addItem(GIFWidthInfo::title(width));
    m_gifWidthPopup->setCurrentIndex(2);
    m_uploadButton->setIcon(platform::Symbols::icon(QStringLiteral("icloud.and.arrow.up")));
    m_uploadButton->setToolTip(L("Export with these options and upload to Pelmot Cloud"));
    m_uploadButton->setVisible(static_cast<bool>(m_onUpload));
    // Thousandths, matching the value `runExport` sets: a fraction of 0.4567 becomes 457.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(160);
    m_progress->hide();
    m_saveButton->setDefault(true);

    connect(m_trimButton, &QPushButton::clicked, this, &VideoEditorController::trim);
    connect(m_trimBar, &VideoTrimBar::trimChanged, this, [this] {
        updateTimeline();
        updateRangeLabel();
        updateEstimate();
    });
    // The format also changes which controls are shown and enabled; the other options affect only
    // the estimate.
    connect(m_formatPopup, &QComboBox::currentIndexChanged, this, &VideoEditorController::optionsChanged);
    for (QComboBox* popup : {m_resolutionPopup, m_qualityPopup, m_fpsPopup, m_gifWidthPopup})
        connect(popup, &QComboBox::currentIndexChanged, this, &VideoEditorController::updateEstimate);
    connect(m_muteCheckbox, &QCheckBox::toggled, this, &VideoEditorController::updateEstimate);
    connect(m_uploadButton, &QPushButton::clicked, this, &VideoEditorController::upload);
    connect(m_saveAsButton, &QPushButton::clicked, this, &VideoEditorController::saveAs);
    connect(m_saveButton, &QPushButton::clicked, this, &VideoEditorController::save);

    m_qualityRow = group(this, {new QLabel(L("Quality:"), this), m_qualityPopup});
    auto* playback = new QHBoxLayout;
    playback->setSpacing(controlGap);
    playback->setContentsMargins(12, 8, 16, 0);
    playback->addWidget(play);
    playback->addWidget(m_timeline, 1);
    // The trim's fields go with the timeline whose handles they mirror, and the trimmed range with
    // the estimate: the output options need the rest of a new window's width in Ukrainian.
    playback->addWidget(m_trimBar);
    playback->addWidget(m_timeLabel);
    auto* options = new QHBoxLayout;
    options->setSpacing(controlGap);
    options->addWidget(m_trimButton);
    options->addStretch(1);
    options->addWidget(group(this, {new QLabel(L("Format:"), this), m_formatPopup}));
    options->addWidget(group(this, {new QLabel(L("Size:"), this), m_resolutionPopup, m_gifWidthPopup}));
    options->addWidget(m_qualityRow);
    options->addWidget(m_fpsPopup);
    options->addWidget(m_muteCheckbox);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(controlGap);
    buttons->addWidget(m_progress);
    // Read together: the part of the video that is saved, and about how large it comes out.
    buttons->addWidget(m_rangeLabel);
    buttons->addWidget(m_estimateLabel);
    buttons->addStretch(1);
    buttons->addWidget(m_uploadButton);
    buttons->addWidget(m_saveAsButton);
    buttons->addWidget(m_saveButton);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(controlGap);
    controls->setContentsMargins(16, 12, 16, 14);
    controls->addLayout(options);
    controls->addLayout(buttons);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_stage, 1);
    root->addLayout(playback);
    root->addLayout(controls);

    // Needs the quality row made above, and gives the controls their first visibility and enabled
    // state.
    optionsChanged();
    updateTimeline();
    updateRangeLabel();
}

// Reads the file on a worker thread and applies the result when the coroutine resumes. Callers
// don't wait for it. The path is copied for the worker, and the window may be gone by the time the
// result arrives, hence the weak pointer.
QCoro::Task<> VideoEditorController::loadSourceInfo()
{
    QPointer<VideoEditorController> weak(this);
    const QString path = m_videoURL.toLocalFile();
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto loading = QtConcurrent::run([path] { return VideoSourceInfo::load(path); });
    const VideoSourceInfo info = co_await loading;
    if (weak)
        weak->applySourceInfo(info);
}

// An unknown length becomes 0, which the rest of the window treats as not known yet, while an
// unknown size or frame rate leaves the earlier value. Frame rates are rounded to whole numbers,
// so 29.97 counts as 30.
void VideoEditorController::applySourceInfo(const VideoSourceInfo& info)
{
    m_sourceDuration = info.duration.value_or(0);
    if (info.pixelSize)
        m_sourceSize = *info.pixelSize;
    if (info.fps && *info.fps > 0)
        m_sourceFPS = std::llround(*info.fps);
    m_audioTrackCount = info.audioTracks;
    m_trimBar->setDuration(m_sourceDuration);
    updateEstimate();
}

void VideoEditorController::seek(double seconds)
{
    // Until the length is known it is 0, so a seek then lands at the start.
    m_playback->seek(std::clamp(seconds, 0.0, m_trimBar->duration()));
}

double VideoEditorController::playheadPosition() const { return m_playback->position(); }

// The player is asked for before playback starts. If it is still loading, `togglePlay` remembers
// the request and the video starts once it has loaded.
void VideoEditorController::togglePlayback()
{
    m_stage->makePlayer();
    m_playback->togglePlay();
}

// Passes the trim on to the timeline and the playback. Without a trim the range is the whole
// video: a 60-second video gives 0 to 60, and one trimmed to 10–25 gives 10 to 25. An unknown
// length gives 0 to 0, which the playback takes as no limit. Narrowing the range past the playhead
// pauses a playing video.
void VideoEditorController::updateTimeline()
{
    const auto range = trimRange();
    const double duration = m_trimBar->duration();
    const double start = range ? range->start : 0;
    const double end = range ? range->end() : duration;
    m_timeline->setDuration(duration);
    m_timeline->setTrim(start, end);
    m_playback->setRange(start, end);
    // After a reload the file may be shorter: a playhead at 50 seconds in a video now 40 long
    // moves to 40.
    if (m_playback->position() > duration)
        seek(duration);
    updateTimeLabel();
}

void VideoEditorController::updateTimeLabel()
{
    m_timeLabel->setText(VideoTrimBar::clock(m_playback->position()) + QStringLiteral(" / ")
                         + VideoTrimBar::clock(m_trimBar->duration()));
}

VideoEditorController::Format VideoEditorController::format() const
{
    return m_formatPopup->currentIndex() == 1 ? Format::gif : Format::mp4;
}

// Shows only the options the chosen format uses. `updateControls` follows because the quality
// pop-up and the mute box are also disabled for GIF.
void VideoEditorController::optionsChanged()
{
    const bool gif = format() == Format::gif;
    m_fpsPopup->setVisible(gif);
    m_gifWidthPopup->setVisible(gif);
    m_resolutionPopup->setVisible(!gif);
    m_qualityRow->setVisible(!gif);
    m_muteCheckbox->setVisible(!gif);
    updateControls();
    updateEstimate();
}

// Derives the enabled state from the two flags and the format, without remembering anything
// itself, so it can be called at any time and as often as needed.
void VideoEditorController::updateControls()
{
    const bool busy = m_isExporting || m_isTrimming;
    for (QWidget* control : std::initializer_list<QWidget*>{m_formatPopup, m_resolutionPopup, m_gifWidthPopup, m_fpsPopup})
        control->setEnabled(!busy);
    // Saving or uploading while trimming takes the trim as it stands: the trim is done once its
    // handles are where the user wants them, not only once Trim is pressed again.
    for (QWidget* control : std::initializer_list<QWidget*>{m_saveAsButton, m_saveButton, m_uploadButton})
        control->setEnabled(!m_isExporting);
    // The Trim button also ends trimming, so only an export disables it.
    m_trimButton->setEnabled(!m_isExporting);
    // A checkable button flips itself when clicked, so its state is set again from the flag.
    // `setChecked` does not emit `clicked`, so this does not call `trim` again.
    m_trimButton->setChecked(m_isTrimming);
    m_trimBar->setEnabled(m_isTrimming);
    m_timeline->setTrimming(m_isTrimming);
    m_timeline->setEnabled(!m_isExporting);
    m_qualityPopup->setEnabled(!busy && format() == Format::mp4);
    m_muteCheckbox->setEnabled(!busy && format() == Format::mp4);
    m_progress->setVisible(m_isExporting);
}

std::optional<MediaTimeRange> VideoEditorController::trimRange() const { return m_trimBar->trimRange(); }

// Starts trimming, or ends it when it is already on. Only the mode changes here; the range stays
// in the trim bar.
void VideoEditorController::trim()
{
    if (m_isTrimming) {
        finishTrimming();
        return;
    }
    // Without a length there is nothing to place the handles on. The click has already checked the
    // button, so it is unchecked again.
    if (m_trimBar->duration() <= 0) {
        QApplication::beep();
        m_trimButton->setChecked(false);
        return;
    }
    m_isTrimming = true;
    updateControls();
    updateRangeLabel();
    updateEstimate();
}

// Does nothing outside trimming, so saving and uploading can call it unconditionally. They do so
// before starting an export, so the two flags are not set together.
void VideoEditorController::finishTrimming()
{
    if (!m_isTrimming)
        return;
    m_isTrimming = false;
    updateControls();
    updateRangeLabel();
    updateEstimate();
}

// No range means that nothing is cut.
void VideoEditorController::updateRangeLabel()
{
    const auto range = trimRange();
    m_rangeLabel->setText(range ? VideoTrimBar::clock(range->start) + QStringLiteral(" – ") +
                                      VideoTrimBar::clock(range->end())
                                : L("Whole video"));
}

// Counts the trimmed length when there is a trim: 15 seconds for 10–25, whatever the video's own
// length.
void VideoEditorController::updateEstimate()
{
    const auto range = trimRange();
    const double seconds = range ? range->duration : m_sourceDuration;
    // The length is not known yet, so the label stays empty rather than showing a size of nothing.
    if (!std::isfinite(seconds) || seconds <= 0) {
        m_estimateLabel->clear();
        return;
    }
    int64_t bytes = 0;
    if (format() == Format::mp4) {
        const QSize size = mp4Size();
        // Muting counts as no audio tracks, so the estimate drops by the sound's share.
        bytes = ExportEstimate::mp4Bytes(size.width(), size.height(), m_sourceFPS, quality(), seconds,
                                         m_muteCheckbox->isChecked() ? 0 : m_audioTrackCount);
    } else {
        bytes = ExportEstimate::gifBytes(gifSize(), gifFPS(), seconds);
    }
    m_estimateLabel->setText(ExportEstimate::label(bytes));
}

// Copies the state of the controls into a job, so the export works from these values whatever the
// controls show later. The fields of both formats are filled, and `format` says which one is
// wanted.
VideoExport VideoEditorController::exportOptions(const QString& destination) const
{
    VideoExport job{.source = m_videoURL.toLocalFile(), .destination = destination, .format = format(),
                    .timeRange = trimRange()};
    job.mp4Size = mp4Size();
    job.quality = quality();
    job.mute = m_muteCheckbox->isChecked();
    job.gifFPS = gifFPS();
    job.gifWidth = gifSize().width();
    return job;
}

QSize VideoEditorController::mp4Size() const
{
    return ExportResolutionInfo::size(entry(ExportResolutionInfo::allCases, m_resolutionPopup), m_sourceSize);
}

ExportQuality VideoEditorController::quality() const { return entry(ExportQualityInfo::allCases, m_qualityPopup); }

QSizeF VideoEditorController::gifSize() const
{
    return GIFWidthInfo::size(entry(GIFWidthInfo::allCases, m_gifWidthPopup), m_sourceSize);
}

int VideoEditorController::gifFPS() const { return entry(gifFrameRates, m_fpsPopup); }

// The job is put together before the flag is raised and the controls are locked. `then` runs after
// a successful export and `onFailure` after a failed one; either may be empty. `notify` says
// whether `m_onSaved` hears of the new file.
void VideoEditorController::exportTo(const QString& destination, bool notify, std::function<QCoro::Task<>()> then,
                                     std::function<void()> onFailure)
{
    VideoExport job = exportOptions(destination);
    m_isExporting = true;
    m_progress->setValue(0);
    m_playback->pause();
    updateControls();
    runExport(std::move(job), notify, std::move(then), std::move(onFailure));
}

// Runs the job on a worker thread and finishes in the window. The arguments are taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<> VideoEditorController::runExport(VideoExport job, bool notify, std::function<QCoro::Task<>()> then,
                                               std::function<void()> onFailure)
{
    QPointer<VideoEditorController> weak(this);
    QPointer<QProgressBar> bar(m_progress);
    // Called from the worker, where widgets must not be touched, so the value is queued to the
    // application's thread. The bar is held weakly because a queued update can arrive after the
    // window is gone.
    auto progress = [bar](double fraction) {
        QMetaObject::invokeMethod(
            qApp,
            [bar, fraction] {
                if (bar)
                    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
            },
            Qt::QueuedConnection);
    };
    auto exporting = QtConcurrent::run([job, progress] { return job.run(progress); });
    const auto result = co_await exporting;
    if (!weak)
        co_return;
    if (!result) {
        // Runs before the message is shown, so an upload's folder is already removed when the user
        // reads the error.
        if (onFailure)
            onFailure();
        showError(result.error());
    } else {
        // Only an export over the source changes what this window is showing; a file saved
        // elsewhere leaves the player alone.
        if (QUrl::fromLocalFile(job.destination) == m_videoURL)
            reloadPlayer();
        if (notify && m_onSaved)
            m_onSaved(QUrl::fromLocalFile(job.destination));
        if (then) {
            // The export itself is over. A follow-up that takes time raises the flag again on its
            // own, as the one in `upload` does.
            m_isExporting = false;
            co_await then();
            // The window may have been destroyed while the follow-up was waiting, so the members
            // below can't be touched without this check.
            if (!weak)
                co_return;
        }
    }
    m_isExporting = false;
    updateControls();
}

// Called after an export has replaced the source. The old length stays in place until the read
// started here calls `applySourceInfo`.
void VideoEditorController::reloadPlayer()
{
    m_stage->reload();
    // The new file carries no trim; its own length comes with a fresh read.
    m_trimBar->setDuration(m_trimBar->duration());
    loadSourceInfo();
}

// Opens the alert without waiting for an answer, so the coroutine that reports a failure goes on
// and unlocks the controls. The alert deletes itself when closed.
void VideoEditorController::showError(const QString& message)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, this);
    LiteralText::showAsWritten(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    platform::AlertLayout::fit(*alert);
    alert->open();
}

void VideoEditorController::save()
{
    finishTrimming();
    const QString source = m_videoURL.toLocalFile();
    // The source is replaced in its own format; the other one goes beside it, under its name.
    if (format() == VideoExport::formatOf(source)) {
        // The destination equals the source here, so `runExport` reloads the player afterwards.
        exportTo(source, true, {});
        return;
    }
    const QFileInfo info(source);
    // Only the last extension is replaced: `screen.cast.mp4` saved as a GIF becomes
    // `screen.cast.gif`.
    exportTo(info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + extension(format())), true, {});
}

// Trimming ends before the dialog opens, so cancelling leaves the range as it was but the trimming
// mode off.
void VideoEditorController::saveAs()
{
    finishTrimming();
    const QFileInfo info(m_videoURL.toLocalFile());
    // In English, `demo.mp4` saved as a GIF is proposed as `demo (edited).gif`.
    const QString proposed = QDir(DialogFolders::forFile(info.filePath()))
                                 .filePath(L("%@ (edited)", info.completeBaseName()) + QLatin1Char('.') + extension(format()));
    QString chosen = chooseDestination(this, proposed, format());
    if (chosen.isEmpty())
        return;
    // A name typed without an extension gets the format's, so the file opens as what it is.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + extension(format());
    exportTo(chosen, true, {});
}

// Exports into a new owner-only folder under the video's own name, then passes the file to
// `m_onUpload`. If the folder can't be made, the error is shown and no export starts.
void VideoEditorController::upload()
{
    if (!m_onUpload)
        return;
    finishTrimming();
    const auto made = makeUploadFolder();
    if (!made) {
        showError(made.error());
        return;
    }
    const QString folder = *made;
    const QString file = QDir(folder).filePath(QFileInfo(m_videoURL.toLocalFile()).completeBaseName()
                                               + QLatin1Char('.') + extension(format()));
    QPointer<VideoEditorController> weak(this);
    // A coroutine lambda's captures live in the lambda object, not in the coroutine. `runExport`
    // keeps that object as its own parameter until the await is over, so `weak` and `file` stay
    // valid while the upload runs.
    auto then = [weak, file]() -> QCoro::Task<> {
        if (!weak)
            co_return;
        // Raised again so that the window can't be closed and no second export can start during
        // the upload.
        weak->m_isExporting = true;
        // An empty range turns the bar into a busy indicator, since the upload callback reports no
        // progress. The thousandths are restored afterwards for the next export.
        weak->m_progress->setRange(0, 0);
        weak->updateControls();
        auto uploading = weak->m_onUpload(QUrl::fromLocalFile(file));
        co_await uploading;
        if (!weak)
            co_return;
        weak->m_progress->setRange(0, 1000);
        weak->m_isExporting = false;
        weak->updateControls();
    };
    // The folder was made for this export alone; a failed export leaves nothing for anyone to clean.
    exportTo(file, false, then, [folder] { QDir(folder).removeRecursively(); });
}

// Refuses to close during an export or the upload that follows it, as both keep `m_isExporting`
// set.
void VideoEditorController::closeEvent(QCloseEvent* event)
{
    if (m_isExporting) {
        QApplication::beep();
        event->ignore();
        return;
    }
    m_playback->pause();
    // Called while the window still exists, so the list of open editors can drop it before Qt
    // deletes it.
    if (onClose)
        onClose();
    event->accept();
}

// Keys reach here whenever the focused control leaves them unused: the video, the timeline, a
// label; a button, a pop-up or a field keeps Space, Home and End for itself.
void VideoEditorController::keyPressEvent(QKeyEvent* event)
{
    // Keys on the numeric keypad carry a modifier of their own, which is ignored so that its
    // Enter, Home and End work too. Shift, Ctrl or Alt makes the key someone else's.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Space:
        // Held down, it would play and pause as fast as the key repeats.
        if (!event->isAutoRepeat())
            togglePlayback();
        return;
    case Qt::Key_Home:
        seek(0);
        return;
    case Qt::Key_End:
        // Goes to the end of the video, not of the trim. Pressing Play from beyond the trim starts
        // again at the trim's start.
        seek(m_trimBar->duration());
        return;
    // Leaves the switch for the save step below; the other handled keys return directly.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // A plain window has no default button of its own: Return saves as the Save button would.
    // While trimming, Return belongs to the trim fields: a time typed there must not overwrite the video.
    if (m_saveButton->isEnabled() && !m_isTrimming)
        m_saveButton->click();
}

} // namespace pelmot
