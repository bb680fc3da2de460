#include "AnnotateEditor/AnnotateWindowController.h"

#include "Platform/Logging.h"

namespace pelmot::AnnotateWindowController {

namespace {
QList<QUrl>& opened()
{
    static QList<QUrl> files;
    return files;
}
AnnotateActions& last()
{
    static AnnotateActions actions;
    return actions;
}
} // namespace

void open(const QUrl& imageURL, const AnnotateActions& actions)
{
    opened().append(imageURL);
    last() = actions;
    qCInfo(lcWindows) << "the annotation editor is not available yet";
}

const QList<QUrl>& openedFiles() { return opened(); }

const AnnotateActions& lastActions() { return last(); }

void removeExportFiles() {}

} // namespace pelmot::AnnotateWindowController
