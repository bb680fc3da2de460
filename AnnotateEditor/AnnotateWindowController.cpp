#include "AnnotateEditor/AnnotateWindowController.h"

#include "Platform/Logging.h"

namespace pelmot::AnnotateWindowController {

namespace {
QList<QUrl>& opened()
{
    static QList<QUrl> files;
    return files;
}
} // namespace

void open(const QUrl& imageURL, const AnnotateActions&)
{
    opened().append(imageURL);
    qCInfo(lcWindows) << "the annotation editor is not available yet";
}

const QList<QUrl>& openedFiles() { return opened(); }

void removeExportFiles() {}

} // namespace pelmot::AnnotateWindowController
