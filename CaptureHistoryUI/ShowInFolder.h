#pragma once

#include <QUrl>

// "Show in Folder" of a capture: the file manager shows the file, and where none can be opened an
// alert says so and names the folder, so that the command never silently does nothing.
namespace pelmot::ShowInFolder {

// Selects the local file `file` in the file manager.
void reveal(const QUrl& file);

} // namespace pelmot::ShowInFolder
