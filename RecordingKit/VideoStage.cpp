#include "RecordingKit/VideoStage.h"

#include "Localization/L10n.h"
#include "Platform/MediaBackend.h"
#include "RecordingKit/VideoFirstFrame.h"

#include <QAudioOutput>
#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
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

QCoro::Task<> afterMediaBackend(QPointer<VideoStage> stage, std::function<void()> then)
{
    auto started = platform::mediaBackendStarted();
    co_await started;
    if (stage)
        then();
}
} // namespace

VideoStage::VideoStage(QUrl videoURL, QWidget* parent) : QWidget(parent), m_videoURL(std::move(videoURL))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    loadPoster();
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
    if (m_player || m_awaitingBackend)
        return;
    m_awaitingBackend = true;
    afterMediaBackend(this, [this] { createPlayer(); });
}

void VideoStage::createPlayer()
{
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(new QAudioOutput(m_player));
    // The player's own picture replaces the still once it has one; a file it cannot play keeps
    // the still, and stops saying it is being prepared. Until then the video window is a single
    // pixel rather than hidden: a hidden one never draws the paused frame it was given.
    m_video = new QVideoWidget(this);
    m_video->setGeometry(0, 0, 1, 1);
    m_video->show();
    m_player->setVideoOutput(m_video);
    connect(m_video->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (frame.isValid() && m_preparing) {
            playerReady();
            m_video->setGeometry(rect());
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, &VideoStage::playerReady);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            playerReady();
    });
    emit playerMade(m_player);
    m_player->setSource(m_videoURL);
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
    if (!m_poster.isNull()) {
        QRect target(QPoint(), m_poster.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_poster);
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

void VideoStage::resizeEvent(QResizeEvent*)
{
    if (m_video && !m_preparing)
        m_video->setGeometry(rect());
}

} // namespace pelmot
