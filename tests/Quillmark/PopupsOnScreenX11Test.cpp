// ctest-labels: x11
// The pop-ups of the application's windows as the screen shows them: the root window, read as
// the X server composes it, must show each pop-up's own picture where the pop-up stands, without a
// compositing manager and under one that draws shadows. A grab of the widget alone paints it
// whether or not the server ever puts it on the screen.
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/EditorDetectors.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopCompositing.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "support/MediaProbe.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace pelmot;
using namespace pelmot::test;

namespace {

enum class Owner { settings, annotationEditor, videoEditor };
enum class Kind { tooltip, comboList, buttonMenu, modalAlert, fileDialog };

struct PopupCase {
    Owner owner;
    Kind kind;
};

const char* name(Owner owner)
{
    switch (owner) {
    case Owner::settings:
        return "settings";
    case Owner::annotationEditor:
        return "annotation editor";
    case Owner::videoEditor:
        return "video editor";
    }
    return "";
}

const char* name(Kind kind)
{
    switch (kind) {
    case Kind::tooltip:
        return "tooltip";
    case Kind::comboList:
        return "combo list";
    case Kind::buttonMenu:
        return "button menu";
    case Kind::modalAlert:
        return "modal alert";
    case Kind::fileDialog:
        return "file dialog";
    }
    return "";
}

template <typename T>
T* firstVisible(const QWidget& window, const std::function<bool(const T*)>& fits = [](const T*) { return true; })
{
    const QList<T*> found = window.findChildren<T*>();
    const auto it = std::ranges::find_if(found, [&](const T* w) { return w->isVisible() && fits(w); });
    return it == found.end() ? nullptr : *it;
}

QWidget* visibleTopLevel(const char* className)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits(className))
            return widget;
    return nullptr;
}

// Opens the pop-up of `kind` from `owner`'s window, a file dialog in `folder`, and answers it, or
// null when the window has nothing that opens one.
QWidget* openPopup(Kind kind, QWidget& window, const QString& folder)
{
    const QPoint inside = window.mapToGlobal(QPoint(60, 60));
    switch (kind) {
    case Kind::tooltip:
        // A tip hides itself after ten seconds, which a busy machine may spend before it is read.
        QToolTip::showText(inside, QStringLiteral("A tooltip over the window, long enough to measure"), &window,
                           QRect(), int(std::chrono::milliseconds(std::chrono::minutes(5)).count()));
        waitUntil([] { return visibleTopLevel("QTipLabel") != nullptr; });
        return visibleTopLevel("QTipLabel");
    case Kind::comboList: {
        auto* combo = firstVisible<QComboBox>(window);
        if (!combo)
            return nullptr;
        combo->showPopup();
        return combo->view()->window();
    }
    case Kind::buttonMenu: {
        QMenu* menu = nullptr;
        if (auto* tool = firstVisible<QToolButton>(window, [](const QToolButton* b) { return b->menu() != nullptr; }))
            menu = tool->menu();
        else if (auto* push = firstVisible<QPushButton>(window, [](const QPushButton* b) { return b->menu() != nullptr; }))
            menu = push->menu();
        if (!menu)
            return nullptr;
        menu->popup(inside);
        return menu;
    }
    case Kind::modalAlert: {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pelmot"),
                                      QStringLiteral("Can’t read notes.mp4: it isn’t an MP4 or MOV video."),
                                      QMessageBox::Ok, &window);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
        return alert;
    }
    case Kind::fileDialog: {
        // In a folder of the test's own: the shared temporary folder changes all the time while
        // other tests run, and the dialog redraws its list at every change.
        auto* dialog = new QFileDialog(&window, QStringLiteral("Save As"), folder);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->open();
        return dialog;
    }
    }
    return nullptr;
}

void dismiss(Kind kind, QWidget* popup)
{
    if (kind == Kind::tooltip)
        QToolTip::hideText();
    else
        popup->close();
}

// How many of the pop-up's pixels the screen shows otherwise than the pop-up's own picture.
qsizetype differingPixels(QWidget& popup, RootGrabber& root)
{
    const QImage own = popup.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect place(popup.mapToGlobal(QPoint(0, 0)), own.size());
    QImage shown;
    if (own.isNull() || !root.grabInto(place, shown) || shown.size() != own.size())
        return own.width() * qsizetype(own.height()) + 1;
    qsizetype differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            differing += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8
                      || std::abs(qBlue(a) - qBlue(b)) > 8;
        }
    return differing;
}

class PopupsOnScreenX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        AnnotateWindowController::environment().detectors = EditorDetectors::standard();
        AnnotateWindowController::environment().attachMenus = [](QWidget*) {};
        QDir().mkpath(folder.path());
        picture = folder.filePath(QStringLiteral("shot.png"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(picture));
        video = folder.filePath(QStringLiteral("Recording.mp4"));
        ASSERT_TRUE(makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=320x240:rate=15:duration=2"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video}));
        root = RootGrabber::connect();
        ASSERT_TRUE(root);
        // Nothing is hovered, so a pop-up looks the same on the screen and in its grab.
        QCursor::setPos(QPoint(1, 1));
    }

    void TearDown() override
    {
        settingsWindow.reset();
        for (AnnotateWindowController* editor : std::vector(AnnotateWindowController::live()))
            editor->window()->closeNow();
        for (VideoEditorController* editor : VideoEditor::controllers())
            editor->close();
        waitUntil([] { return AnnotateWindowController::live().empty() && VideoEditor::controllers().isEmpty(); });
    }

    // The owner's window, shown and drawn.
    QWidget* window(Owner owner)
    {
        QWidget* shown = nullptr;
        switch (owner) {
        case Owner::settings:
            if (!settingsWindow)
                settingsWindow.reset(SettingsWindow::make(settings, shortcuts, cloud));
            shown = settingsWindow.get();
            break;
        case Owner::annotationEditor:
            shown = AnnotateWindowController::open(QUrl::fromLocalFile(picture), {})->window();
            break;
        case Owner::videoEditor:
            if (VideoEditor::controllers().isEmpty())
                VideoEditor::open(QUrl::fromLocalFile(video), [](const QUrl&) {}, {});
            shown = VideoEditor::controllers().front();
            break;
        }
        shown->show();
        shown->raise();
        shown->activateWindow();
        // A tip closes when its window's activation arrives after it, as on a busy machine it may.
        waitUntil([shown] { return shown->windowHandle() && shown->windowHandle()->isExposed() && shown->isActiveWindow(); });
        return shown;
    }

    void expectEveryPopupOnScreen()
    {
        const PopupCase cases[] = {
            {Owner::settings, Kind::tooltip},
            {Owner::settings, Kind::comboList},
            {Owner::settings, Kind::buttonMenu},
            {Owner::settings, Kind::modalAlert},
            {Owner::settings, Kind::fileDialog},
            {Owner::annotationEditor, Kind::tooltip},
            {Owner::annotationEditor, Kind::buttonMenu},
            {Owner::annotationEditor, Kind::modalAlert},
            {Owner::annotationEditor, Kind::fileDialog},
            {Owner::videoEditor, Kind::tooltip},
            {Owner::videoEditor, Kind::comboList},
            {Owner::videoEditor, Kind::modalAlert},
            {Owner::videoEditor, Kind::fileDialog},
        };
        for (const PopupCase& c : cases) {
            SCOPED_TRACE(testing::Message() << name(c.kind) << " of the " << name(c.owner));
            QWidget* popup = openPopup(c.kind, *window(c.owner), folder.path());
            ASSERT_TRUE(popup) << "the window has nothing that opens one";
            ASSERT_TRUE(waitUntil([popup] { return popup->windowHandle() && popup->windowHandle()->isExposed(); }));
            qsizetype differing = 0;
            // A file dialog fills its list after it shows; both pictures are taken again until
            // they agree.
            const bool shown = waitUntil([&] { return (differing = differingPixels(*popup, *root)) == 0; });
            EXPECT_TRUE(shown) << differing << " of " << popup->width() * popup->height()
                               << " pixels differ from the pop-up's own picture";
            dismiss(c.kind, popup);
            waitUntil([popup, c] { return c.kind == Kind::tooltip ? !visibleTopLevel("QTipLabel") : !popup->isVisible(); });
        }
    }

    QTemporaryDir folder;
    QString picture;
    QString video;
    platform::Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings{defaults};
    ShortcutStore shortcuts{defaults};
    CloudStore cloud;
    std::unique_ptr<SettingsTabController> settingsWindow;
    std::unique_ptr<RootGrabber> root;
    TestCompositor compositor;
};

} // namespace

TEST_F(PopupsOnScreenX11Test, EveryPopupIsOnTheScreenWithoutACompositor)
{
    ASSERT_FALSE(platform::DesktopCompositing::isActive());
    expectEveryPopupOnScreen();
}

TEST_F(PopupsOnScreenX11Test, EveryPopupIsOnTheScreenUnderACompositorWithShadows)
{
    ASSERT_TRUE(compositor.start(true));
    expectEveryPopupOnScreen();
}
