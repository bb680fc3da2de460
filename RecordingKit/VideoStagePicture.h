#pragma once

#include "RecordingKit/PictureTurn.h"

#include <QImage>
#include <QSize>
#include <QVideoFrame>

#include <memory>

namespace pelmot {

class PictureScaler;

// The player's latest picture as the editor's stage paints it: converted by the same code as the
// still first frame, so the colours stay as they were when the player takes over, and without the
// graphics driver, whose first start would take most of a second. It is converted only when asked
// for, as a playing video brings more pictures than the screen shows.
class VideoStagePicture {
public:
    VideoStagePicture();
    ~VideoStagePicture();

    void setFrame(const QVideoFrame& frame);
    // How the source's pictures are turned to be seen as meant. Qt's media player leaves a turn to
    // whoever paints its frames, and not every backend says what it is; the file says it alike to
    // the still and the exports.
    void setTurn(PictureTurn turn);
    bool hasFrame() const { return m_frame.isValid(); }
    // The frame turned and fitted into `bounds`, never enlarged; null when it cannot be read.
    const QImage& picture(QSize bounds);

private:
    QImage convert(QSize bounds);

    std::unique_ptr<PictureScaler> m_scaler;
    QVideoFrame m_frame;
    PictureTurn m_turn;
    QImage m_picture;
    QSize m_bounds;
};

} // namespace pelmot
