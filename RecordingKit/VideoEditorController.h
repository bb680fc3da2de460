#pragma once

#include "RecordingKit/ExportSettings.h"
#include "RecordingKit/MediaTimeRange.h"
#include "RecordingKit/VideoExport.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pelmot {

class TrimmedPlayback;
class VideoTimeline;
class VideoStage;
class VideoTrimBar;
struct VideoSourceInfo;

// The editor window of one video: trim, output options, size estimate, and Save, Save As… and
// Upload, each of which exports the video with those options.
class VideoEditorController : public QWidget {
    Q_OBJECT
public:
    using Format = VideoExport::Format;
    using OnSaved = std::function<void(const QUrl&)>;
    using OnUpload = std::function<QCoro::Task<bool>(QUrl)>;
    // Picks the file Save As… writes; an empty answer cancels. Tests answer without a dialog.
    using ChooseDestination = std::function<QString(QWidget* parent, const QString& proposed, Format format)>;

    VideoEditorController(QUrl videoURL, OnSaved onSaved, OnUpload onUpload);
    ~VideoEditorController() override;

    const QUrl& videoURL() const { return m_videoURL; }
    std::function<void()> onClose;
    ChooseDestination chooseDestination;

    std::optional<MediaTimeRange> trimRange() const;
    bool isExporting() const { return m_isExporting; }
    // Applies what was read of the source; the estimate follows. A source that cannot be read
    // leaves the defaults, without a word until an export fails on it.
    void applySourceInfo(const VideoSourceInfo& info);

    // The playhead: seeking shows the picture there while paused, and playback stays in the trim.
    void seek(double seconds);
    double playheadPosition() const;
    void togglePlayback();

    // The control actions.
    void trim();
    void save();
    void saveAs();
    void upload();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Ends trimming with the trim as it stands, as pressing Trim again does.
    void finishTrimming();
    void buildUI();
    void optionsChanged();
    void updateControls();
    void updateRangeLabel();
    void updateEstimate();
    void updateTimeline();
    void updateTimeLabel();
    Format format() const;
    // The chosen options, read off the popups.
    QSize mp4Size() const;
    ExportQuality quality() const;
    QSizeF gifSize() const;
    int gifFPS() const;
    VideoExport exportOptions(const QString& destination) const;
    void exportTo(const QString& destination, bool notify, std::function<QCoro::Task<>()> then,
                  std::function<void()> onFailure = {});
    QCoro::Task<> runExport(VideoExport job, bool notify, std::function<QCoro::Task<>()> then,
                            std::function<void()> onFailure);
    QCoro::Task<> loadSourceInfo();
    void reloadPlayer();
    void showError(const QString& message);

    QUrl m_videoURL;
    OnSaved m_onSaved;
    OnUpload m_onUpload;
    VideoStage* m_stage;
    TrimmedPlayback* m_playback;
    VideoTimeline* m_timeline;
    QLabel* m_timeLabel;
    VideoTrimBar* m_trimBar;
    QPushButton* m_trimButton;
    QLabel* m_rangeLabel;
    QComboBox* m_formatPopup;
    QComboBox* m_resolutionPopup;
    QComboBox* m_qualityPopup;
    QComboBox* m_fpsPopup;
    QComboBox* m_gifWidthPopup;
    QLabel* m_estimateLabel;
    QPushButton* m_uploadButton;
    QCheckBox* m_muteCheckbox;
    QProgressBar* m_progress;
    QPushButton* m_saveAsButton;
    QPushButton* m_saveButton;
    QWidget* m_qualityRow;
    QSizeF m_sourceSize{1920, 1080};
    int64_t m_sourceFPS = 30;
    int64_t m_audioTrackCount = 0;
    double m_sourceDuration = 0;
    bool m_isTrimming = false;
    bool m_isExporting = false;
};

} // namespace pelmot
