#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

// Every file dialog of the program: Qt's own, since a desktop's dialog would follow the desktop's
// language rather than the interface language, with the sizes, kinds and dates of its files in
// the interface language, its columns wide enough for them, and kept above the window it was
// opened from (OwnedDialogs).
namespace pelmot::FileDialogs {

// A dialog of `owner`'s window (a window of its own without one) showing `folder`, or the nearest
// folder above it that exists. For callers that open it and go on, and see that it is deleted.
QFileDialog* make(QWidget* owner, const QString& folder);

// The dialogs that callers wait on: brought to the front (a request from the tray finds another
// program active), run modally, and answering the chosen path, or nothing on Cancel.
// Saving under the file name and in the folder of `proposed`.
std::optional<QString> askSaveFile(QWidget* owner, const QString& proposed, const QString& filter = {});
// Opening an existing file, starting in `folder`.
std::optional<QString> askOpenFile(QWidget* owner, const QString& folder, const QString& filter = {});
// Choosing a folder, starting in `folder`.
std::optional<QString> askFolder(QWidget* owner, const QString& folder);

} // namespace pelmot::FileDialogs
