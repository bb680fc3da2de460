#include "RecordingKit/VideoStage.h"

#include "Localization/L10n.h"
#include "RecordingKit/VideoFirstFrame.h"
#include "RecordingKit/VideoPlayerProcess.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

namespace pelmot {

namespace {
// The frame is decoded at most at the screen's size; the stage never gets larger than that.
QSize posterBounds()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
}

QCoro::Task<> decodePoster(QPointer<VideoStage> stage, QString path, std::function<void(QImage)> apply)
{
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto decoding = QtConcurrent::run([path, bounds = posterBounds()] { return videoFirstFrame(path, bounds).value_or(QImage()); });
    QImage picture = co_await decoding;
    if (stage)
        apply(std::move(picture));
}
} // namespace

VideoStage::VideoStage(QUrl videoURL, QWidget* parent) : QWidget(parent), m_videoURL(std::move(videoURL))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    loadPoster();
}

VideoStage::~VideoStage()
{
    // Nothing the player still says may reach this stage or its window while they are being
    // taken apart.
    if (m_player) {
        m_player->disconnect();
        delete m_player;
    }
}

void VideoStage::loadPoster()
{
    m_loadingPoster = true;
    decodePoster(this, m_videoURL.toLocalFile(), [this](QImage picture) {
        m_poster = std::move(picture);
        m_loadingPoster = false;
        update();
        emit posterChanged();
    });
}

void VideoStage::makePlayer()
{
    if (m_player)
        return;
    m_player = new VideoPlayerProcess(this);
    m_player->fitPictures(pictureBounds());
    // The player's own picture replaces the still once it has one; a file it cannot play keeps
    // the still, and stops saying it is being prepared.
    connect(m_player, &VideoPlayerProcess::pictureChanged, this, [this] {
        playerReady();
        update();
    });
    connect(m_player, &VideoPlayerProcess::errorOccurred, this, &VideoStage::playerReady);
    connect(m_player, &VideoPlayerProcess::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            playerReady();
    });
    emit playerMade(m_player);
    m_player->setSource(m_videoURL);
}

QSize VideoStage::pictureBounds() const { return size() * devicePixelRatio(); }

void VideoStage::resizeEvent(QResizeEvent*)
{
    if (m_player)
        m_player->fitPictures(pictureBounds());
}

void VideoStage::reload()
{
    if (!m_player) {
        loadPoster();
        return;
    }
    m_player->setSource(QUrl());
    m_player->setSource(m_videoURL);
}

void VideoStage::playerReady()
{
    if (!m_preparing)
        return;
    m_preparing = false;
    update();
}

void VideoStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage& picture = m_player && !m_player->picture().isNull() ? m_player->picture() : m_poster;
    if (!picture.isNull()) {
        QRect target(QPoint(), picture.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }
    if (m_preparing) {
        const QString text = L("Preparing playback…");
        const QFontMetrics metrics(font());
        QRect badge(QPoint(), metrics.size(Qt::TextSingleLine, text) + QSize(24, 12));
        badge.moveCenter(QPoint(rect().center().x(), rect().bottom() - 16 - badge.height() / 2));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 160));
        painter.drawRoundedRect(badge, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    // The player is asked for after this paint has reached the screen, so that the window is
    // never blank while it waits. A file without a picture waits for nothing.
    if (!m_player && !m_loadingPoster)
        QMetaObject::invokeMethod(this, &VideoStage::makePlayer, Qt::QueuedConnection);
}

} // namespace pelmot
