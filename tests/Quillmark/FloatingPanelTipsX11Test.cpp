// ctest-labels: x11
// Qt shows tool tips only over the active window, and the panels that float over the user's work
// seldom are one. Every control of every such panel still names itself when the pointer rests on
// it, in text that stands out from the tip's ground: the tip is read off the screen, with and
// without a compositing manager.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "CaptureHistoryUI/HistoryPanel.h"
#include "Platform/FloatingWindows.h"
#include "Platform/Screens.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/QuickAccessCardModel.h"
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/ScrollingModel.h"
#include "Quillmark/Selection/ScrollingPanels.h"
#include "Quillmark/Selection/SelectionController.h"
#include "support/CountingRecordingSession.h"
#include "support/KeyboardTesting.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

void pointTo(QPoint p) { xdotool(pointerTo(p)); }

QLabel* shownTip()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowType() == Qt::ToolTip && window->isVisible())
            return qobject_cast<QLabel*>(window);
    return nullptr;
}

// Whether the root window shows the tip as it painted itself, nearly pixel for pixel.
bool onScreen(QWidget& tip, RootGrabber& grabber)
{
    const QImage painted = tip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage screen;
    if (!grabber.grabInto(tip.geometry(), screen) || screen.size() != painted.size())
        return false;
    screen = screen.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            same += painted.pixel(x, y) == screen.pixel(x, y);
    return same >= qint64(painted.width()) * painted.height() * 9 / 10;
}

double luminance(QRgb pixel)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

// Whether the tip's text stands out from its ground on the screen: some pixel within its frame
// differs from the commonest one, the ground, by the contrast ratio that legible text needs.
bool legible(QWidget& tip, RootGrabber& grabber)
{
    QImage screen;
    if (!grabber.grabInto(tip.geometry(), screen))
        return false;
    screen = screen.convertToFormat(QImage::Format_RGB32);
    const QRect inside = screen.rect().adjusted(3, 3, -3, -3);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[screen.pixel(x, y)];
    if (counts.isEmpty())
        return false;
    const QRgb ground = std::max_element(counts.keyValueBegin(), counts.keyValueEnd(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    const double groundLuminance = luminance(ground);
    double contrast = 1;
    for (const QRgb pixel : counts.keys()) {
        const double other = luminance(pixel);
        contrast = std::max(contrast, (std::max(other, groundLuminance) + 0.05) / (std::min(other, groundLuminance) + 0.05));
    }
    return contrast >= 4.5;
}

// The controls of `holder` that carry a tip, as the pointer resting on the panel shows them.
std::vector<QPointer<QWidget>> tipped(QWidget& holder)
{
    std::vector<QPointer<QWidget>> found;
    for (QWidget* child : holder.findChildren<QWidget*>())
        if (child->isVisible() && !child->toolTip().isEmpty())
            found.emplace_back(child);
    return found;
}

} // namespace

TEST(FloatingPanelTipsX11, EveryControlOfEveryFloatingPanelShowsItsTipOnTheScreen)
{
    const QString shot = isolatedPath(QStringLiteral("shot.png"));
    QImage(320, 200, QImage::Format_RGB32).save(shot);
    // The strip names an uploaded capture as such.
    CaptureMedia uploaded(QUrl::fromLocalFile(shot), QDateTime::currentDateTime());
    uploaded.cloudURL = QUrl(QStringLiteral("https://example.com/s/shot"));
    CaptureHistoryStore history({uploaded});
    HistoryOverlayController strip(history);
    CountingRecordingSession session(false);
    std::unique_ptr<RecorderControlsView> controls;
    ScrollingModel scrolling;
    std::unique_ptr<ScrollingPanels> scrollingPanels;
    std::unique_ptr<HoverTrackingView> card;
    std::unique_ptr<SelectionController> selection;
    std::optional<QCoro::Task<std::optional<SelectionOutcome>>> selecting;
    const auto endSelection = qScopeGuard([&] {
        if (selection)
            selection->finish(std::nullopt);
    });

    // Each opens its panel and gives the window and the part of it whose controls have tips.
    const struct {
        const char* name;
        std::function<std::pair<QWidget*, QWidget*>()> open;
        std::function<void()> close;
    } panels[] = {
        {"the auto-scroll pills",
         [&] {
             scrollingPanels = std::make_unique<ScrollingPanels>(scrolling, Rect(600, 300, 600, 500),
                                                                 platform::Screens::all());
             scrollingPanels->present();
             return std::pair<QWidget*, QWidget*>(scrollingPanels->autoScrollPill(), scrollingPanels->autoScrollPill());
         },
         [] {}},
        {"the horizontal auto-scroll pill",
         [&] {
             return std::pair<QWidget*, QWidget*>(scrollingPanels->horizontalPill(), scrollingPanels->horizontalPill());
         },
         [&] { scrollingPanels.reset(); }},
        {"the recording controls",
         [&] {
             controls = RecorderControlsView::showControls(session, Rect(600, 400, 600, 300));
             return std::pair<QWidget*, QWidget*>(controls.get(), controls.get());
         },
         [&] { controls.reset(); }},
        {"a card",
         [&] {
             card = std::make_unique<HoverTrackingView>(std::make_shared<QuickAccessCardModel>(
                 CaptureMedia(QUrl::fromLocalFile(shot), QDateTime::currentDateTime()), false));
             platform::FloatingWindows::configure(*card, false);
             card->setGeometry(1500, 700, 210, 149);
             card->show();
             return std::pair<QWidget*, QWidget*>(card.get(), card.get());
         },
         [&] { card.reset(); }},
        {"the history strip",
         [&] {
             QCursor::setPos(960, 2);
             strip.open();
             return std::pair<QWidget*, QWidget*>(strip.panel(), strip.panel());
         },
         [&] { strip.close(); }},
        {"the recording selection's toolbar",
         [&] {
             OverlayOptions options;
             options.initialArea = Rect(500, 400, 700, 400);
             SelectionEnvironment environment = SelectionEnvironment::current();
             environment.makeRecordToolbar = [](AllInOneModel& model, QWidget* parent) {
                 return new RecordToolbar(model, parent);
             };
             selection = std::make_unique<SelectionController>(SelectionPurpose::recording, false, options,
                                                               std::move(environment));
             selecting.emplace(selection->run());
             OverlayWindow* overlay = selection->overlays().front();
             return std::pair<QWidget*, QWidget*>(overlay, overlay->toolbar());
         },
         [&] {
             selection->finish(std::nullopt);
             selecting.reset();
             selection.reset();
         }},
    };

    auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);
    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        if (compositing) {
            ASSERT_TRUE(compositor.start(true));
        }
        for (const auto& panel : panels) {
            SCOPED_TRACE(testing::Message() << panel.name << (compositing ? " with" : " without") << " a compositor");
            const auto [window, holder] = panel.open();
            ASSERT_TRUE(window && holder);
            // On screen and done sliding or fading in, so that the pointer lands where it aims.
            ASSERT_TRUE(waitUntil([&] {
                return window->isVisible() && window->windowHandle()->isExposed() && window->windowOpacity() == 1
                       && holder->isVisible();
            }));
            pointTo(holder->mapToGlobal(holder->rect().center()));
            std::vector<QPointer<QWidget>> controls;
            ASSERT_TRUE(waitUntil([&] { return !(controls = tipped(*holder)).empty(); })) << "no control with a tip";
            for (const QPointer<QWidget>& control : controls) {
                ASSERT_TRUE(control);
                const QString text = control->toolTip();
                SCOPED_TRACE(text.toStdString());
                const QPoint centre = control->mapToGlobal(control->rect().center());
                pointTo(centre);
                // The first move after a compositing manager has started is sometimes not
                // reported; a pointer that rests is nudged by a pixel now and then, as a hand does.
                QElapsedTimer resting;
                resting.start();
                int nudges = 0;
                QLabel* tip = nullptr;
                EXPECT_TRUE(waitUntil([&] {
                    tip = shownTip();
                    if (tip && tip->text() == text && onScreen(*tip, *grabber))
                        return true;
                    if (resting.elapsed() > 2000) {
                        pointTo(centre + QPoint(++nudges % 2, 0));
                        resting.restart();
                    }
                    return false;
                })) << (tip ? "the tip reads " + tip->text().toStdString() : std::string("no tip"));
                if (tip && tip->text() == text) {
                    EXPECT_TRUE(legible(*tip, *grabber)) << "its text stands out from its ground";
                }
            }
            pointTo(QPoint(5, 1075));
            waitUntil([] { return !shownTip(); });
            panel.close();
        }
    }
}
