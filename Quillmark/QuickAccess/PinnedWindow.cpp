#include "Quillmark/QuickAccess/PinnedWindow.h"

#include "CaptureKit/DialogFolders.h"
#include "CaptureKit/DropShadow.h"
#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/FloatingWindows.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/WindowHints.h"
#include "Platform/WindowOutline.h"
#include "Quillmark/QuickAccess/PinnedImageView.h"
#include "Quillmark/Shared/FileFailure.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

constexpr double unknownScreenScale = 2.0;

CaptureError saveFailed(const QString& path, const QString& reason)
{
    return CaptureError(withDetail(L("“%@” could not be saved", QFileInfo(path).fileName()), reason)).titled(L("Save failed"));
}

// Writes the image in the format its name asks for, in one step: the old file stays until the new
// one is complete.
std::expected<void, CaptureError> writeImage(const QImage& image, const QString& path)
{
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty())
        format = "png";
    if (!QImageWriter::supportedImageFormats().contains(format))
        return std::unexpected(saveFailed(path, L("this file type is not supported")));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(saveFailed(path, fileFailureReason(file.errorString(), QFileInfo(path).absolutePath())));
    QImageWriter writer(&file, format);
    if (!writer.write(image))
        return std::unexpected(saveFailed(path, writer.errorString()));
    if (!file.commit())
        return std::unexpected(saveFailed(path, fileFailureReason(file.errorString(), QFileInfo(path).absolutePath())));
    return {};
}

// The shadow that a picture of `size` points with that outline casts, in pixels of `scale` per
// point.
QImage shadowOf(QSize size, bool roundedCorners, double scale)
{
    QImage shape((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (shape.isNull())
        return {};
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.fillPath(PinnedImageView::outline(size, roundedCorners), Qt::black);
    painter.end();
    QImage shadow = DropShadow::of(shape, scale).value_or(QImage());
    shadow.setDevicePixelRatio(scale);
    return shadow;
}

} // namespace

PinnedWindow::PinnedWindow(QImage image, Look look, PanelEnvironment environment)
    : m_image(std::move(image))
    , m_look(look)
    , m_environment(std::move(environment))
    , m_aspect(double(m_image.width()) / std::max(m_image.height(), 1))
    , m_view(new PinnedImageView(this))
{
    platform::FloatingWindows::configure(*this, true);
    // A pin is kept in view over whatever the user works in, our editor and settings included.
    platform::FloatingWindows::floatAboveOurWindows(*this);
    // The shadow and the smooth corners need see-through pixels, which a compositing manager
    // blends only once it has met the window as one with an alpha channel, before it is first placed.
    if (platform::DesktopCompositing::isActive()) {
        if (m_look.shadow)
            m_shadowMargins = DropShadow::margins(1);
        platform::WindowHints::system().introduceToCompositor(*this);
    }
    m_view->setImage(m_image, m_look);
    m_view->owner = this;
    // Without a compositing manager the clear corners, and a margin that a compositing manager
    // leaving has not yet taken, would show black: the window is cut to the picture.
    new platform::WindowOutline(*this, [this] {
        const QRect picture = rect().marginsRemoved(m_shadowMargins);
        return PinnedImageView::outline(picture.size(), m_look.roundedCorners).translated(picture.topLeft());
    });
}

PinnedWindow::~PinnedWindow() = default;

Rect PinnedWindow::frame() const { return m_environment.fromQt(m_frame); }

void PinnedWindow::place(const QRectF& qtFrame)
{
    m_frame = qtFrame;
    const QRect picture(QPoint(int(std::round(qtFrame.x())), int(std::round(qtFrame.y()))),
                        QSize(int(std::round(qtFrame.width())), int(std::round(qtFrame.height()))));
    setGeometry(picture.marginsAdded(m_shadowMargins));
    update();
}

void PinnedWindow::resizeEvent(QResizeEvent*)
{
    const QRect picture = rect().marginsRemoved(m_shadowMargins);
    m_view->setGeometry(picture);
    if (!m_shadowMargins.isNull())
        m_shadow = shadowOf(picture.size(), m_look.roundedCorners, devicePixelRatioF());
    limitInput();
}

void PinnedWindow::limitInput()
{
    // An input shape rather than a window that ignores input: that one would no longer be told of
    // keys either, and a locked pin still closes with Escape while it has the focus.
    if (!m_reachable) {
        platform::WindowHints::system().limitInput(*this, QRegion());
        return;
    }
    const QRect picture = rect().marginsRemoved(m_shadowMargins);
    platform::WindowHints::system().limitInput(
        *this, PinnedImageView::shape(picture.size(), m_look.roundedCorners).translated(picture.topLeft()));
}

void PinnedWindow::paintEvent(QPaintEvent*)
{
    if (!m_shadow.isNull())
        QPainter(this).drawImage(QRectF(rect()), m_shadow);
}

void PinnedWindow::dropShadowMargin()
{
    if (m_shadowMargins.isNull())
        return;
    const QRect picture = geometry().marginsRemoved(m_shadowMargins);
    m_shadowMargins = QMargins();
    m_shadow = QImage();
    setGeometry(picture);
}

void PinnedWindow::moveEvent(QMoveEvent*)
{
    // Dragged by the user: the kept fractions of the origin no longer apply.
    const QPoint placed(int(std::round(m_frame.x())), int(std::round(m_frame.y())));
    const QPoint picture = pos() + QPoint(m_shadowMargins.left(), m_shadowMargins.top());
    if (picture != placed)
        m_frame.moveTopLeft(picture);
}

void PinnedWindow::resizeBy(double factor)
{
    const QRectF from = m_frame;
    const double width = std::clamp(from.width() * factor, minimumWidth, maximumWidth);
    const double height = width / m_aspect;
    const QPointF centre = from.center();
    place(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height));
}

void PinnedWindow::actualSize()
{
    const QRectF from = m_frame;
    const Rect global = m_environment.fromQt(from);
    const auto screen = m_environment.screenContaining(Point{global.midX(), global.midY()});
    const double scale = screen ? screen->backingScaleFactor : unknownScreenScale;
    const QSizeF size(m_image.width() / scale, m_image.height() / scale);
    // The bottom-left corner stays where it was.
    place(QRectF(QPointF(from.left(), from.bottom() - size.height()), size));
}

void PinnedWindow::copyImage() { QGuiApplication::clipboard()->setImage(m_image); }

void PinnedWindow::saveImage()
{
    const auto path = m_environment.chooseSaveLocation(this, QDir(DialogFolders::saveFolder()).filePath(QStringLiteral("Pinned.png")));
    if (!path)
        return;
    if (const auto written = writeImage(m_image, *path); !written)
        m_environment.present(written.error(), this);
}

void PinnedWindow::setOpacityPercent(int percent) { setWindowOpacity(percent / 100.0); }

void PinnedWindow::toggleLock()
{
    m_locked = !m_locked;
    setReachable(!m_locked);
    onLockChanged();
}

void PinnedWindow::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    limitInput();
}

std::unique_ptr<QMenu> PinnedWindow::menu()
{
    auto menu = std::make_unique<QMenu>();
    const auto item = [&](QMenu& into, const QString& title, const QKeySequence& keys, auto action) {
        QAction* entry = into.addAction(title, this, action);
        entry->setShortcut(keys);
        return entry;
    };
    item(*menu, L("Copy"), QKeySequence::Copy, [this] { copyImage(); });
    item(*menu, L("Save…"), QKeySequence::Save, [this] { saveImage(); });
    menu->addSeparator();
    QMenu* opacity = menu->addMenu(L("Opacity"));
    const int current = int(std::round(windowOpacity() * 100));
    for (const int step : opacitySteps) {
        QAction* entry = item(*opacity, QStringLiteral("%1%").arg(step), QKeySequence(), [this, step] { setOpacityPercent(step); });
        entry->setCheckable(true);
        entry->setChecked(step == current);
    }
    item(*menu, L("Lock (click through)"), QKeySequence(), [this] { toggleLock(); });
    item(*menu, L("Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { actualSize(); });
    menu->addSeparator();
    item(*menu, L("Close"), QKeySequence::Close, [this] { close(); });
    return menu;
}

void PinnedWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || platform::matchesLatin(*event, QKeySequence::Close))
        close();
    else if (platform::matchesLatin(*event, QKeySequence::Copy))
        copyImage();
    else if (platform::matchesLatin(*event, QKeySequence::Save))
        saveImage();
    else if (event->key() == Qt::Key_0 && event->modifiers() == Qt::ControlModifier)
        actualSize();
    else
        QWidget::keyPressEvent(event);
}

void PinnedWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    onClose();
}

} // namespace pelmot
