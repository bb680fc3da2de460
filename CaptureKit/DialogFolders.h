#pragma once

#include <QString>

// Where the file dialogs start. Captures are made in the program's private media folder until the
// user keeps them, and that folder is nothing to browse: a dialog starts in one of the user's own
// folders.
namespace pelmot::DialogFolders {

// The save folder of the capture settings, for dialogs that have no file of their own.
QString saveFolder();

// For a dialog about `file`: its own folder when that is one of the user's, else the save folder.
// The program's private data, configuration and runtime folders are not the user's.
QString forFile(const QString& file);

} // namespace pelmot::DialogFolders
