#pragma once

#include <QImage>
#include <QUrl>

#include <functional>

namespace pelmot {

// What the editor reports back to whoever opened it.
struct AnnotateActions {
    std::function<void(const QUrl& savedFile)> onSaved = [](const QUrl&) {};
    std::function<void(const QImage& flattened)> onPin = [](const QImage&) {};
};

// The annotation editor window.
//
// Stand-in until the editor window is built: it records the files it was asked to open and the
// callbacks it was given, which stand for what its Done, Save As and pin buttons would call.
namespace AnnotateWindowController {
void open(const QUrl& imageURL, const AnnotateActions& actions);
const QList<QUrl>& openedFiles();
// The callbacks of the last window opened.
const AnnotateActions& lastActions();
// Deletes the editor's temporary export folder.
void removeExportFiles();
} // namespace AnnotateWindowController

} // namespace pelmot
