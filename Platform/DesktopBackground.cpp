#include "Platform/DesktopBackground.h"

#include "Platform/RegularFile.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace pelmot::platform {

namespace {
QRectF centred(const QSizeF& size, const QRectF& within)
{
    return QRectF(within.center().x() - size.width() / 2, within.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Where the picture goes on the screen's canvas, for every placement but tiling.
QRectF target(DesktopBackground::Placement placement, const QSizeF& picture, const QRect& screen, const QRect& desktop)
{
    const QRectF canvas(QPointF(0, 0), screen.size());
    using Placement = DesktopBackground::Placement;
    switch (placement) {
    case Placement::zoom: return centred(picture.scaled(canvas.size(), Qt::KeepAspectRatioByExpanding), canvas);
    case Placement::scaled: return centred(picture.scaled(canvas.size(), Qt::KeepAspectRatio), canvas);
    case Placement::stretched: return canvas;
    case Placement::centered: return centred(picture, canvas);
    case Placement::spanned:
        return centred(picture.scaled(desktop.size(), Qt::KeepAspectRatioByExpanding), desktop)
            .translated(-screen.topLeft());
    case Placement::tiled: break;
    }
    return canvas;
}
} // namespace

QImage DesktopBackground::paint(const QRect& screen, const QRect& desktop) const
{
    QImage canvas(screen.size(), QImage::Format_RGB32);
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
    if (placement != Placement::tiled && size.isValid() && reader.transformation() == QImageIOHandler::TransformationNone) {
        const QSizeF drawn = target(placement, size, screen, desktop).size();
        if (drawn.width() < size.width() && drawn.height() < size.height())
            reader.setScaledSize(drawn.toSize().expandedTo(QSize(1, 1)));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (placement == Placement::tiled)
        painter.fillRect(canvas.rect(), QBrush(image));
    else
        painter.drawImage(target(placement, image.size(), screen, desktop), image);
    return canvas;
}

} // namespace pelmot::platform
