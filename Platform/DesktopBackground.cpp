#include "Platform/DesktopBackground.h"

#include "Platform/RegularFile.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace pelmot::platform {

namespace {
// The picture scaled to cover the screen, centred, the overflow cut.
QRectF filling(const QSizeF& picture, const QSize& screen)
{
    const QSizeF size = picture.scaled(QSizeF(screen), Qt::KeepAspectRatioByExpanding);
    return QRectF(QPointF((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size);
}
} // namespace

QImage DesktopBackground::paint(const QSize& screen) const
{
    QImage canvas(screen, QImage::Format_RGB32);
    canvas.fill(color.isValid() ? color : QColor(Qt::black));
    if (picture.isEmpty())
        return canvas;
    // The path comes from the desktop's settings, so it is only ever read as an image, through a
    // descriptor that cannot block on a FIFO; the reader's allocation limit bounds its size.
    auto file = openRegularFile(picture, LinkHandling::follow);
    if (!file)
        return canvas;
    QImageReader reader(file->get());
    reader.setAutoTransform(true);
    // A desktop picture is often several times the screen's size; a decoder that can scale (JPEG)
    // then does most of the work on the way. A turned picture is read whole, as the size the
    // reader reports is the one before turning.
    const QSize size = reader.size();
    if (size.isValid() && reader.transformation() == QImageIOHandler::TransformationNone) {
        const QSizeF drawn = filling(size, screen).size();
        if (drawn.width() < size.width() && drawn.height() < size.height())
            reader.setScaledSize(drawn.toSize().expandedTo(QSize(1, 1)));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(filling(image.size(), screen), image);
    return canvas;
}

} // namespace pelmot::platform
