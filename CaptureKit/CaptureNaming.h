#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>

// Finishing a capture's file name: the product prefix, date-stamped names, the first free name in
// a folder, and the short text of a recording's length.
namespace pelmot::CaptureNaming {

// "Pelmot": the start of default names and what an empty template gives.
QString defaultPrefix();

// prefix + " " + "yyyy-MM-dd at HH.mm.ss" in `calendar`'s time zone + "." + ext.
QString fileName(const QString& prefix, const QDateTime& date, const QString& ext, const QTimeZone& calendar);

using ExistsTest = std::function<bool(const QUrl& location)>;

// Whether anything, a dangling symbolic link included, already has that location's name.
bool entryExists(const QUrl& location);

// A base name that is safe as the start of a file name in one folder, whatever the template and
// its inputs produced: no "/" or NUL, never empty, "." or "..", and short enough that `tail`
// (the " (2)" of a taken name, the dot and the extension) still fits the 255-byte limit of a
// name. The cut never splits a character.
QString safeBaseName(const QString& baseName, const QString& tail);

// The first location in `folder` that `exists` reports free: "base.ext", then "base (2).ext",
// "base (3).ext" and on. The base name is made safe first, so the result always lies directly in
// `folder`. Nothing is created or reserved.
QUrl uniqueURL(const QUrl& folder, const QString& baseName, const QString& ext,
               const ExistsTest& exists = entryExists);
// The same search, starting from the base name of `fileName(prefix, date, ext, calendar)`.
QUrl uniqueURL(const QUrl& folder, const QString& prefix, const QDateTime& date, const QString& ext,
               const QTimeZone& calendar, const ExistsTest& exists);

// "m:ss" below an hour, "h:mm:ss" from an hour on (hours do not wrap at 24). Seconds are rounded
// halves away from zero; negative, infinite or unrepresentable lengths read "0:00".
QString duration(double seconds);

} // namespace pelmot::CaptureNaming
