#pragma once

#include "RecordingKit/MediaTimeRange.h"

#include <QWidget>

#include <optional>

class QDoubleSpinBox;

namespace pelmot {

// The trim of the video editor: a start and an end within the video's length. It holds the only
// trim state, so the player never has to be asked where the user cut.
class VideoTrimBar : public QWidget {
    Q_OBJECT
public:
    explicit VideoTrimBar(QWidget* parent = nullptr);

    // A new length clears the trim, as a reloaded video carries none.
    void setDuration(double seconds);
    double duration() const { return m_duration; }
    void setTrim(double start, double end);
    // None when the trim keeps the whole video.
    std::optional<MediaTimeRange> trimRange() const;

    // Minutes and seconds to a tenth; negative times show as zero, and there is no hours field.
    static QString clock(double seconds);

signals:
    void trimChanged();

private:
    void keepOrdered();

    double m_duration = 0;
    QDoubleSpinBox* m_start;
    QDoubleSpinBox* m_end;
};

} // namespace pelmot
