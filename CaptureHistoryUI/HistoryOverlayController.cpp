#include "CaptureHistoryUI/HistoryOverlayController.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryPanel.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"

#include <QCoroTimer>
#include <QCursor>

#include <chrono>

namespace pelmot {

namespace {
// How long "Link copied" stays on a card before it can be asked for again.
constexpr auto copiedPeriod = std::chrono::milliseconds(1400);
} // namespace

HistoryOverlayController::HistoryOverlayController(CaptureHistoryStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_model(new HistoryStripModel(this))
{
    m_model->setStore(&store);
}

HistoryOverlayController::~HistoryOverlayController()
{
    delete m_panel.data();
}

HistoryPanel* HistoryOverlayController::panel() const
{
    return m_panel.data();
}

std::optional<Rect> HistoryOverlayController::bandFrame(const std::vector<platform::Screen>& screens, Point pointer)
{
    if (screens.empty())
        return std::nullopt;
    const platform::Screen* chosen = &screens.front();
    for (const platform::Screen& screen : screens)
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    const Rect& frame = chosen->frame;
    // The full frame, not the visible one: the band also covers the panels at the top.
    return Rect(frame.minX(), frame.maxY() - bandHeight, frame.width(), bandHeight);
}

void HistoryOverlayController::open()
{
    if (m_panel)
        return;
    const double primaryHeight = platform::Screens::primaryHeight();
    const auto frame = bandFrame(platform::Screens::all(), fromQtPoint(QCursor::pos(), primaryHeight));
    if (!frame)
        return;

    m_model->setSelectedIndex(0);
    QPointer<HistoryOverlayController> weak(this);
    m_model->restore = [weak](const CaptureMedia& media) {
        if (!weak)
            return;
        weak->close();
        weak->restore(media);
    };
    m_model->close = [weak] {
        if (weak)
            weak->close();
    };
    m_model->clear = [weak] {
        if (weak)
            weak->clear();
    };
    m_model->copyLink = [weak](const CaptureMedia& media) {
        if (weak)
            weak->requestLink(media);
    };

    auto* panel = new HistoryPanel(*m_model, services, toQtRect(*frame, primaryHeight).toAlignedRect());
    panel->dropIn();
    // Stored only after the new panel took the focus, so a fading predecessor that loses it
    // closes nothing.
    m_panel = panel;
}

void HistoryOverlayController::close()
{
    if (!m_panel)
        return;
    HistoryPanel* leaving = m_panel;
    m_panel = nullptr;
    leaving->leave();
}

void HistoryOverlayController::requestLink(const CaptureMedia& media)
{
    if (m_model->linkState(media.url))
        return;
    // The entry is the guard: made here, before anything else can run, so a second click that
    // arrives before the task starts is already refused.
    m_model->setLinkEntry(media.url, HistoryStripModel::LinkState::uploading(0));
    runLink(media);
}

QCoro::Task<> HistoryOverlayController::runLink(CaptureMedia media)
{
    QPointer<HistoryStripModel> model(m_model);
    const QUrl url = media.url;
    auto copying = copyLink(std::move(media), [model, url](double progress) {
        if (model)
            model->setLinkEntry(url, HistoryStripModel::LinkState::uploading(progress));
    });
    const bool copied = co_await copying;
    if (!model)
        co_return;
    if (!copied) {
        model->removeLinkEntry(url);
        co_return;
    }
    model->setLinkEntry(url, HistoryStripModel::LinkState::copied());
    co_await QCoro::sleepFor(copiedPeriod);
    if (model)
        model->removeLinkEntry(url);
}

} // namespace pelmot
