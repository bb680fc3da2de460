#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QMimeData;

namespace pelmot {

// Images that come from outside the application: files the user or another program names, and
// the clipboard. They are decoded only when their declared size stays within the limits, so a
// crafted header cannot make the application allocate without bound.
namespace ImageImport {

inline constexpr qint64 maximumPixels = 256LL * 1024 * 1024;
inline constexpr int maximumMegabytes = 1024;

std::optional<QImage> fromFile(const QString& path);
std::optional<QImage> fromData(const QByteArray& bytes);
// The first image the clipboard offers in an encoded form (PNG first), else the picture this
// process itself put there.
std::optional<QImage> fromMimeData(const QMimeData* data);
// The system clipboard's image.
std::optional<QImage> fromClipboard();

} // namespace ImageImport

} // namespace pelmot
