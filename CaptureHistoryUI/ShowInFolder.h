#pragma once

#include <QUrl>

// "Show in Folder": the file manager shows a file or a folder, and where none can be opened an
// alert says so and names the folder, so that the command never silently does nothing.
namespace pelmot::ShowInFolder {

// Selects the local file `file` in the file manager.
void reveal(const QUrl& file);
// Opens the local folder `folder` in the file manager.
void open(const QUrl& folder);

} // namespace pelmot::ShowInFolder
