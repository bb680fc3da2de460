/*
 * Builds a menu whose actions run after this function has returned, so each keeps its own copy of
 * the record or URL. The model and the store are held by guarded pointers and skipped once
 * destroyed, while `services` is captured by reference and must outlive the menu. A null `parent`
 * leaves the caller to delete the menu.
 */
#include "CaptureHistoryUI/HistoryItemMenu.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "Localization/L10n.h"

#include <QMenu>
#include <QPointer>

namespace pelmot {

QMenu* makeHistoryItemMenu(const CaptureMedia& media, HistoryStripModel& model, CaptureHistoryStore& store,
                           const HistoryStripServices& services, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<HistoryStripModel> weakModel(&model);
    QPointer<CaptureHistoryStore> weakStore(&store);
    // Serves both link entries: the model gets the same request whether a link exists or not.
    const auto copyLink = [weakModel, media] {
        if (weakModel)
            weakModel->copyLink(media);
    };
    if (media.cloudURL) {
        menu->addAction(L("Copy Link"), copyLink);
        const QUrl link = *media.cloudURL;
        QAction* browse = menu->addAction(L("Open Link in Browser"), [&services, link] {
            // Asked again at the click, since the enabled state below dates from when the menu was
            // built.
            if (services.canOpenLink(link))
                services.open(link);
        });
        // A link the cloud does not vouch for is shown but cannot be followed.
        browse->setEnabled(services.canOpenLink(link));
    } else {
        QAction* upload = menu->addAction(L("Upload to Cloud"), copyLink);
        upload->setEnabled(!model.linkState(media.url));
    }
    menu->addSeparator();
    menu->addAction(L("Restore"), [weakModel, media] {
        if (weakModel)
            weakModel->restore(media);
    });
    menu->addAction(L("Open"), [&services, url = media.url] { services.open(url); });
    menu->addAction(L("Show in Folder"), [&services, url = media.url] { services.reveal(url); });
    menu->addAction(L("Copy"), [&services, media] { services.copy(media); });
    menu->addSeparator();
    menu->addAction(L("Remove from History"), [weakStore, media] {
        if (weakStore)
            weakStore->remove(media);
    });
    return menu;
}

} // namespace pelmot
