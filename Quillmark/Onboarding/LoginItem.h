#pragma once

#include <QString>

#include <expected>

namespace pelmot::LoginItem {

// Whether the program starts when the user logs in. The desktop keeps the setting: it is the
// presence of our entry in the user's autostart folder, and nothing else records it.
enum class State { on, off };

// $XDG_CONFIG_HOME/autostart/ua.pelmot.app.desktop, read afresh so that a changed environment
// is followed.
QString entryPath();

State state();

// Writes or removes the autostart entry for `program`; the error is the file system's.
std::expected<void, QString> set(bool enabled, const QString& program);

// The Exec value that starts `program` with no arguments: quoted whenever the path holds a
// character the desktop would otherwise split or expand, started through the shell when it holds
// a percent sign, then escaped as a desktop-file string.
// Nothing when the path holds a control character, which an Exec line cannot carry.
std::expected<QString, QString> execValue(const QString& program);

} // namespace pelmot::LoginItem
