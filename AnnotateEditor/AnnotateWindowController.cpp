/*
 * Runs one editor window for one picture file, from loading it to saving, exporting and closing.
 * The canvas and toolbar share one EditorState, whose observer refreshes both and the window's
 * unsaved mark. Slow work (recognition, rendering, encoding) runs outside the event loop in
 * coroutines that hold a copy of what they need, and each one checks a QPointer after an await
 * before it touches the window again. Saves queue up through m_lastSave, and leaveEditing must run
 * before the document is saved or copied so that open text and a drafted crop are included.
 * Closing goes through shouldClose, the prompt and willClose, which takes the controller off the
 * live list and schedules its deletion.
 */
#include "AnnotateEditor/AnnotateWindowController.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "AnnotateEditor/BackgroundPanelModel.h"
#include "AnnotateEditor/BackgroundPanelView.h"
#include "AnnotateEditor/EditorState.h"
#include "AnnotateEditor/EditorToolbar.h"
#include "AnnotateEditor/ExportFolders.h"
#include "AnnotateEditor/ToastView.h"

#include "CaptureKit/DialogFolders.h"
#include "CaptureKit/OutsidePictures.h"
#include "Localization/ErrorDetail.h"
#include "Localization/FileDialogs.h"
#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/AlertLayout.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Platform/FloatingWindows.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/OpenWith.h"
#include "Platform/ScreenFit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QPromise>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
using Kind = Annotation::Kind;

// Magnification is widget pixels per picture pixel, so the percentage a limit stands for depends
// on the picture: at two pixels to the point, 0.02 reads as 4 percent and 16 as 3200.
constexpr double minimumMagnification = 0.02;
constexpr double maximumMagnification = 16;

// The editors now open, in the order they were opened. open() adds to the list and willClose()
// removes from it, so code that may close a window while walking it has to walk a copy.
std::vector<AnnotateWindowController*>& liveControllers()
{
    static std::vector<AnnotateWindowController*> controllers;
    return controllers;
}

// The form in which two paths are compared: absolute, with "." and ".." folded away. Symbolic
// links are not resolved, so a link and its target count as two files.
QString standardPath(const QUrl& url) { return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()); }

// A flattened image knows its size in points through its device pixel ratio.
QImage inPoints(QImage image, double pointScale)
{
    // Only the ratio changes, no pixel is resampled: 2000 pixels at a scale of 2 make a picture
    // 1000 points wide.
    image.setDevicePixelRatio(pointScale);
    return image;
}

// A save's place in its window's queue: its turn comes once every save asked for before it has
// ended, and it ends when this goes.
class SaveTurn {
public:
    // Swaps its own future into lastSave and keeps the one that was there, so each save waits for
    // exactly the one asked for before it. The promise is started first, so that the next save
    // finds an unfinished future to wait for.
    explicit SaveTurn(QFuture<void>& lastSave)
    {
        m_ended.start();
        m_before = std::exchange(lastSave, m_ended.future());
    }
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;
    // The turn lives in the frame of the coroutine that saves, so each way out ends it, early
    // returns included. Without that, one failed save would leave the later ones waiting for good.
    ~SaveTurn() { m_ended.finish(); }

    const QFuture<void>& before() const { return m_before; }

private:
    QPromise<void> m_ended;
    QFuture<void> m_before;
};

// The editor keeps answering while a long picture is encoded, but the pointer tells that work goes on.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so a copy and a save running together each push one
    // and pop one. A copied object would pop once too often, hence the deleted copy operations.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The encoded forms of one picture. TIFF is tried only once PNG has worked, so no png means there
// is nothing to offer at all.
struct ClipboardData {
    std::optional<QByteArray> png;
    std::optional<QByteArray> tiff;
};

// Workers draw a copy of the document, which shares its pictures with the window's, so the
// window may go on editing or close meanwhile.
QCoro::Task<> putOnClipboard(AnnotationDocument document)
{
    const BusyCursor busy;
    // The worker only produces bytes. The clipboard belongs to the GUI thread, which takes over
    // again after the await.
    QFuture<ClipboardData> encoding = QtConcurrent::run([document = std::move(document)] {
        ClipboardData data;
        QImage image = AnnotationRenderer::render(document);
        data.png = ImageFileIO::encoded(image, ImageFileType::png(), document.pointScale);
        // The last use of the picture, so it can be moved into the encoder; the PNG above had to
        // leave it intact.
        if (data.png)
            data.tiff = ImageFileIO::encoded(std::move(image), ImageFileType{QStringLiteral("image/tiff")}, document.pointScale);
        return data;
    });
    const ClipboardData encoded = co_await encoding;
    // The clipboard keeps what it held before when the picture can't be encoded.
    if (!encoded.png)
        co_return;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), *encoded.png);
    if (encoded.tiff)
        data->setData(QStringLiteral("image/tiff"), *encoded.tiff);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}
} // namespace

// One environment shared by all editors and handed out by reference, so a change made through it
// reaches windows already open the next time they look something up.
AnnotateWindowController::Environment& AnnotateWindowController::environment()
{
    static Environment environment{.openWithDesktop = platform::OpenWith::chooseApplication};
    return environment;
}

const std::vector<AnnotateWindowController*>& AnnotateWindowController::live() { return liveControllers(); }

// Keeps one window per file: a path already open brings its window forward and the actions passed
// in are not used. Otherwise the file is loaded and a new controller is made, which deletes itself
// after its window closes, so the caller must not delete it. Returns null after telling the user
// when the file can't be loaded.
AnnotateWindowController* AnnotateWindowController::open(const QUrl& imageURL, const AnnotateActions& actions)
{
    const QString path = standardPath(imageURL);
    for (AnnotateWindowController* controller : liveControllers()) {
        if (standardPath(controller->m_imageURL) == path) {
            controller->m_window->show();
            controller->m_window->raise();
            controller->m_window->activateWindow();
            return controller;
        }
    }
    auto loaded = ImageFileIO::load(path);
    if (!loaded) {
        QMessageBox alert(QMessageBox::Warning, QString(), loaded.error().message, QMessageBox::Ok);
        LiteralText::showAsWritten(alert);
        platform::AlertLayout::fit(alert);
        alert.exec();
        return nullptr;
    }
    // The file's own scale comes first, then the primary screen's, and 2 only when there is no
    // screen to ask.
    double scale = 2;
    if (loaded->pointScale)
        scale = *loaded->pointScale;
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        scale = screen->devicePixelRatio();
    // The scale is a divisor in the size and zoom calculations, so it must stay above zero.
    scale = std::max(scale, 0.1);
    AnnotationDocument document(loaded->image, scale);
    // The document holds the picture; what is kept of the load is what saving over it needs.
    loaded->image = QImage();
    auto* controller =
        new AnnotateWindowController(QUrl::fromLocalFile(path), std::move(document), std::move(*loaded), actions);
    liveControllers().push_back(controller);
    // Shown before zoomToFit, which measures the viewport and needs it laid out.
    controller->m_window->show();
    controller->m_window->raise();
    controller->m_window->activateWindow();
    controller->zoomToFit();
    return controller;
}

void AnnotateWindowController::removeExportFiles() { ExportFolders::removeAll(); }

// Builds the window around the shared state. Sizes and flags are set first, then the handlers, the
// content and the observer, so the first change of state finds the canvas, toolbar and bottom bar
// in place.
AnnotateWindowController::AnnotateWindowController(QUrl url, AnnotationDocument document, ImageFileIO::Loaded opened,
                                                   AnnotateActions actions)
    : m_imageURL(std::move(url)), m_actions(std::move(actions)), m_opened(std::move(opened)),
      m_state(std::make_shared<EditorState>(std::move(document), EditorPreferences(platform::Defaults::standard()))),
      m_window(new AnnotateWindow), m_canvas(new CanvasView(m_state, environment().detectors)),
      m_toolbar(std::make_unique<EditorToolbar>(m_state))
{
    // The destructor deletes the window, so Qt must not do so on close as well.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    showFile();
    // A screen smaller than the editor's least size (1080 pixels at two to the point) is the limit.
    m_window->setMinimumSize(platform::ScreenFit::bounded(*m_window, QSize(1200, 480)));
    m_window->resize(platform::ScreenFit::bounded(*m_window, initialSize(m_state->document())));
    // Done while the window is still hidden, since changing the flags of a shown window hides it.
    if (AnnotateOptions::alwaysOnTop())
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The window's callbacks hold a weak pointer. With the controller gone, a key is left
    // unhandled and the window is free to close.
    QPointer<AnnotateWindowController> weak(this);
    m_window->setKeyEquivalentHandler([weak](QKeyEvent* event) { return weak && weak->handleKeyEquivalent(event); });
    m_window->setShouldClose([weak] { return !weak || weak->shouldClose(); });
    connect(m_window, &AnnotateWindow::willClose, this, &AnnotateWindowController::willClose);
    m_canvas->setDelegate(this);
    m_toolbar->setDelegate(this);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar->toolbar());
    buildContent();
    environment().attachMenus(m_window);
    observeState();
    // The returned task is dropped on purpose: a QCoro task starts at once and its frame lives
    // until the coroutine ends, so recognition goes on while the window is shown.
    recognizeText();
    m_canvas->setFocus(Qt::OtherFocusReason);
    platform::ScreenFit::centre(*m_window);
    platform::ScreenFit::watch(*m_window);
    platform::FloatingWindows::openAbovePanels(*m_window);
}

// The canvas, scroll area, bottom bar and toast are children of the window by now and go with it.
AnnotateWindowController::~AnnotateWindowController() { delete m_window; }

// Picks a size that shows the whole picture at 100 percent where the screen allows. A 3000 by 1600
// picture at scale 2 is 1500 by 800 points; on a 1920 by 1080 work area, of which 1728 by 972 may
// be used, that gives 1580 by 932.
QSize AnnotateWindowController::initialSize(const AnnotationDocument& document)
{
    QSizeF available(1296, 810);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        available = QSizeF(screen->availableGeometry().size()) * 0.9;
    const double w = document.baseImage.width() / document.pointScale;
    const double h = document.baseImage.height() / document.pointScale;
    // The two limits are nested differently: the minimum width of 1200 wins over a narrow screen,
    // while the screen's height wins over the minimum of 520. The caller bounds the result to the
    // screen afterwards.
    const double width = std::max(1200.0, std::min(available.width(), w + 80));
    const double height = std::min(available.height(), std::max(520.0, h + 132));
    return QSize(int(std::lround(width)), int(std::lround(height)));
}

void AnnotateWindowController::buildContent()
{
    auto* content = new QWidget;
    m_scrollArea = new QScrollArea(content);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    // The canvas keeps the size its magnification calls for. Stretched to the viewport, it would
    // no longer match the scroll positions that setMagnification works out.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setWidget(m_canvas);
    QPalette backdrop = m_scrollArea->palette();
    backdrop.setColor(QPalette::Window, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    m_scrollArea->setPalette(backdrop);
    m_scrollArea->setBackgroundRole(QPalette::Window);
    m_scrollArea->setAutoFillBackground(true);
    m_scrollArea->viewport()->setPalette(backdrop);
    m_scrollArea->viewport()->setBackgroundRole(QPalette::Window);
    m_scrollArea->viewport()->setAutoFillBackground(true);
    // Kept as a plain address for eventFilter, which must not ask the scroll area for it during
    // destruction.
    m_viewport = m_scrollArea->viewport();
    m_viewport->installEventFilter(this);

    m_bottomBar = new BottomBar(content);
    m_bottomBar->setDelegate(this);
    // A child of the scroll area but in no layout, so it floats over the picture and placeToast
    // has to position it by hand.
    m_toast = new ToastView(m_scrollArea);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_scrollArea, 1);
    column->addWidget(m_bottomBar);
    m_window->setCentralWidget(content);
}

bool AnnotateWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the scroll area may be half destroyed when its children's last
    // events pass through here.
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        placeToast();
        // The picture follows the window's size only until the user picks a zoom of their own,
        // which clears the flag in setZoom.
        if (m_zoomFits)
            zoomToFit();
    }
    if (watched == m_viewport && event->type() == QEvent::Wheel) {
        // Ctrl and the wheel zoom about the pointer, as a pinch would; a touchpad's small steps
        // zoom by as little.
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One notch of a wheel is 120, a factor of 1.25; a touchpad step of 40 gives the cube
            // root of that, about 1.077, and -120 gives 0.8. The factors multiply, so small steps
            // add up to the same zoom as one large one.
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                setZoom(zoomPercent() * std::pow(1.25, delta / 120.0), wheel->position());
            // Taken even when there is no vertical movement, so a wheel event with Ctrl held does
            // not scroll the picture.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Centres the toast near the top of the viewport with at least 20 pixels free on either side. The
// width limit has to be set before adjustSize, which sizes the toast within it. In a viewport 1000
// wide, a toast 300 wide starts at 350.
void AnnotateWindowController::placeToast()
{
    const QSize size = m_scrollArea->viewport()->size();
    // A viewport narrower than 40 pixels would give a negative maximum width, which Qt rejects.
    m_toast->setMaximumWidth(std::max(0, size.width() - 40));
    m_toast->adjustSize();
    m_toast->move((size.width() - m_toast->width()) / 2, 14);
}

// Placing comes second because the toast's size follows from its message.
void AnnotateWindowController::showToast(const QString& message, std::optional<double> duration)
{
    m_toast->show(message, duration);
    placeToast();
}

// ---- zoom

double AnnotateWindowController::zoomPercent() const
{
    // 100 percent is one point of the picture to one widget pixel: at two pixels to the point, a
    // magnification of 0.5 gives 0.5 * 2 * 100 = 100.
    return m_canvas->magnification() * m_state->document().pointScale * 100;
}

// Reads the zoom back from the canvas, so the bar shows the value after clamping and not the one
// asked for.
void AnnotateWindowController::showZoom()
{
    m_bottomBar->setZoomPercent(zoomPercent());
    m_canvas->update();
}

// Clamps the magnification and, when given a canvas point to keep, scrolls so that it lies at the
// viewport position "at", or at the centre without one. With no point to keep, the scroll bars are
// left alone.
void AnnotateWindowController::setMagnification(double magnification, std::optional<Point> keep, std::optional<QPointF> at)
{
    m_canvas->setMagnification(std::clamp(magnification, minimumMagnification, maximumMagnification));
    if (keep) {
        const double m = m_canvas->magnification();
        const QSize view = m_scrollArea->viewport()->size();
        const QPointF place = at.value_or(QPointF(view.width() / 2.0, view.height() / 2.0));
        // The new magnification must be set before this. Canvas x 500 at a magnification of 2 is
        // 1000 pixels in; to lie at viewport x 300 the bar goes to 700. The bars limit the value
        // to their range, so near an edge the point may end up elsewhere.
        m_scrollArea->horizontalScrollBar()->setValue(int(std::lround(keep->x * m - place.x())));
        m_scrollArea->verticalScrollBar()->setValue(int(std::lround(keep->y * m - place.y())));
    }
}

// Fits the canvas with 20 pixels free on each side, but not above 100 percent. A 3000 by 1600
// canvas at scale 2 in a 1040 by 640 viewport gives the smaller of 0.333 and 0.375, which is below
// the cap of 0.5 and shows as about 67 percent.
void AnnotateWindowController::zoomToFit()
{
    // Set before the early return, so a fit that has no room yet is tried again at the next
    // resize.
    m_zoomFits = true;
    const QSize visible = m_scrollArea->viewport()->size();
    const Size canvas = m_canvas->canvasSize();
    if (canvas.width <= 0 || canvas.height <= 0 || visible.width() <= 0)
        return;
    double fit = std::min((visible.width() - 40) / canvas.width, (visible.height() - 40) / canvas.height);
    fit = std::min(fit, 1 / m_state->document().pointScale);
    // A viewport under 40 pixels makes the fit zero or negative; the lower limit takes its place.
    setMagnification(std::max(fit, minimumMagnification), std::nullopt);
    showZoom();
}

// Zooms to a percentage while the canvas point under "around", or under the viewport's centre,
// stays put. From here on a resize no longer refits the picture.
void AnnotateWindowController::setZoom(double percent, std::optional<QPointF> around)
{
    m_zoomFits = false;
    // The old magnification is needed to turn the viewport position into a canvas point, so it is
    // read before the new one is set.
    const double m = m_canvas->magnification();
    const QSize view = m_scrollArea->viewport()->size();
    const QPointF at = around.value_or(QPointF(view.width() / 2.0, view.height() / 2.0));
    // The canvas's position in the viewport is negative when scrolled and positive when it is
    // centred in spare room, so one subtraction serves both. Scrolled by 700, viewport x 300 is
    // 1000 on the canvas, or canvas point 500 at a magnification of 2.
    const QPointF onCanvas = at - QPointF(m_canvas->pos());
    setMagnification(percent / 100 / m_state->document().pointScale, Point{onCanvas.x() / m, onCanvas.y() / m}, at);
    showZoom();
}

// No percentage stands for fitting the window.
void AnnotateWindowController::bottomBarZoom(std::optional<double> percent)
{
    if (percent)
        setZoom(*percent);
    else
        zoomToFit();
}

// ---- the state

void AnnotateWindowController::observeState()
{
    QPointer<AnnotateWindowController> weak(this);
    // The canvas is refreshed first because its answer, whether its size changed, decides about
    // the toolbar and the refit. Plain document changes that leave the size alone skip the
    // toolbar.
    m_state->addObserver([weak](EditorState::Change change) {
        if (!weak)
            return;
        AnnotateWindowController& self = *weak;
        const bool resized = self.m_canvas->refresh();
        if (change != EditorState::Change::document || resized)
            self.m_toolbar->sync();
        if (resized && self.m_zoomFits)
            self.zoomToFit();
        // Shows or hides the mark at the title's "[*]" placeholder, which showFile puts there.
        self.m_window->setWindowModified(self.m_state->hasUnsavedChanges());
        // Text being typed belongs to the text tool, so switching to another tool ends the typing.
        if (change == EditorState::Change::tool && self.m_state->tool() != EditorTool::text && self.m_canvas->textView())
            self.m_canvas->endTextEditing();
    });
}

// Reads the picture's text once, started by the constructor. The result, good or bad, stays in
// m_text for textFindings and auto blur.
QCoro::Task<> AnnotateWindowController::recognizeText()
{
    QPointer<AnnotateWindowController> weak(this);
    // A copy kept in this frame, so the function stays alive through the await whatever happens to
    // the environment.
    const auto analyze = environment().detectors.analyzeText;
    auto analysis = analyze(m_state->document().baseImage);
    auto found = co_await std::move(analysis);
    if (!weak)
        co_return;
    // Stored before the signal goes out, since those waiting for textRecognized read m_text as
    // soon as they resume.
    weak->m_text = found;
    // A failed recognition leaves the lines unknown, so nothing snaps to lines that were never read.
    if (found)
        weak->m_state->setTextBoxes(found->lines);
    // Emitted after a failure too; otherwise an auto blur waiting for the text would wait for
    // ever.
    emit weak->textRecognized();
}

QCoro::Task<std::expected<TextFindings, QString>> AnnotateWindowController::textFindings()
{
    // Waits only while recognition is still running. A stored error is returned again on later
    // calls without another attempt.
    if (!m_text)
        co_await qCoro(this, &AnnotateWindowController::textRecognized);
    // The task's promise moves from a returned lvalue; the findings serve every later run, so a copy goes.
    co_return std::expected<TextFindings, QString>(*m_text);
}

// ---- leaving the editor

void AnnotateWindowController::leaveEditing()
{
    // Commits typed text and a drafted crop to the document. Does nothing when neither is open, so
    // callers may run it freely, and a second time after an await during which the user may have
    // started again.
    if (m_canvas->textView())
        m_canvas->endTextEditing();
    if (m_state->cropDraft())
        m_state->applyCrop();
}

// Draws the finished picture on the calling thread, for pinning and dragging, which need it at
// once. A cache of its own keeps this drawing apart from others.
QImage AnnotateWindowController::rendered()
{
    leaveEditing();
    const AnnotationDocument copy = m_state->document();
    RenderCache fresh;
    return AnnotationRenderer::render(copy, fresh);
}

// Renders and writes the document on a worker and tells whether the file was written. Failures are
// shown on the window while it exists. Callers hold a SaveTurn, which keeps two writes of one
// window from overlapping.
QCoro::Task<bool> AnnotateWindowController::write(QString path, ImageFileType type)
{
    // Taken together with the worker's copy of the document, with no await between them, so the
    // snapshot describes exactly what goes into the file.
    const EditorState::Snapshot written = m_state->snapshot();
    QPointer<AnnotateWindowController> weak(this);
    const BusyCursor busy;
    // None when there was no picture to draw, which goes unreported.
    using Outcome = std::optional<std::expected<void, ImageFileIO::WriteFailure>>;
    QFuture<Outcome> writing = QtConcurrent::run([document = m_state->document(), path, type]() -> Outcome {
        QImage image = AnnotationRenderer::render(document);
        if (image.isNull())
            return std::nullopt;
        // A saved file asks for mode 0644, readable by others, while the export files ask for
        // privateFileMode.
        return ImageFileIO::write(std::move(image), path, type, document.pointScale, 0644);
    });
    const Outcome outcome = co_await writing;
    if (!outcome)
        co_return false;
    // With the window gone, the caller still learns the result, but there is nothing left to mark
    // or to show an error on.
    if (!weak)
        co_return outcome->has_value();
    if (!*outcome) {
        const std::optional<platform::FileError>& file = outcome->error().file;
        showError(file ? withDetail(L("Can’t write %@", QFileInfo(path).fileName()), file->reason())
                       : L("Can’t encode image."));
        co_return false;
    }
    // Marks the snapshot, not the present state: a stroke drawn during the write was not in the
    // file and must still count as unsaved.
    m_state->markSaved(written);
    m_window->setWindowModified(m_state->hasUnsavedChanges());
    co_return true;
}

// Returns at the first await; the rest of the save runs on from the event loop.
void AnnotateWindowController::done() { saveAndClose(); }

// Waits its turn, writes over the opened file and closes the window if nothing is left unsaved.
// Without changes it closes and leaves the file alone; when the file can't be saved over in its
// own type it turns to Save As.
QCoro::Task<> AnnotateWindowController::saveAndClose()
{
    leaveEditing();
    // Done again while its file is written is the same request.
    if (m_closing)
        co_return;
    // Taken before any wait, so saves run in the order they were asked for.
    const SaveTurn turn(m_lastSave);
    QPointer<AnnotateWindowController> weak(this);
    if (!turn.before().isFinished()) {
        // Set during the wait as well: a second Done then returns at once, and shouldClose refuses
        // without putting up a prompt.
        m_closing = true;
        const QFuture<void> before = turn.before();
        co_await before;
        if (!weak)
            co_return;
        m_closing = false;
        // An earlier Save As may have written every change.
        leaveEditing();
    }
    if (!m_state->hasUnsavedChanges()) {
        // Besides skipping the question, the flag tells agreeAllToQuit that this window has agreed
        // to go.
        m_allowClose = true;
        m_window->closeNow();
        co_return;
    }
    const QString path = m_imageURL.toLocalFile();
    const auto type = ImageFileIO::typeForSavingOver(path, m_opened);
    if (!type) {
        // Writing it anyway would flatten or retype the file behind the user's back.
        showToast(type.error().message, 4);
        // Only opens the panel. This turn ends with the return, and the copy takes a turn of its
        // own once a name is chosen.
        saveAs();
        co_return;
    }
    m_closing = true;
    // Copied because the controller may be gone when the write ends, and a written file is
    // reported even then.
    const AnnotateActions actions = m_actions;
    const QUrl url = m_imageURL;
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    auto writing = write(path, *type);
    const bool written = co_await std::move(writing);
    if (written)
        actions.onSaved(url);
    if (!weak)
        co_return;
    // Cleared before the checks below, so after a failure or further drawing the user can press
    // Done again.
    m_closing = false;
    if (!written)
        co_return;
    // What was drawn while the file was written keeps the window open, unsaved.
    if (m_state->hasUnsavedChanges())
        co_return;
    m_allowClose = true;
    m_window->closeNow();
}

// Writes the document under another name after earlier saves have ended, taking the type from that
// name. The path is taken by value because the coroutine outlives the call from the panel.
QCoro::Task<> AnnotateWindowController::saveCopy(QString path)
{
    const SaveTurn turn(m_lastSave);
    QPointer<AnnotateWindowController> weak(this);
    const QFuture<void> before = turn.before();
    co_await before;
    if (!weak)
        co_return;
    // The copy is the user's to keep: the window goes on editing, and Done writing, the file it
    // opened.
    const AnnotateActions actions = m_actions;
    // write() marks the state saved here too, so a Done right after it, with no further change,
    // closes without writing again.
    auto writing = write(path, ImageFileIO::type(path));
    if (co_await std::move(writing))
        actions.onSaved(QUrl::fromLocalFile(path));
}

// Offers a name next to the opened file and returns while the panel is open. JPEG is suggested for
// an opened JPEG and PNG for the rest: "a.b.jpg" stays "a.b.jpg", while "shot.webp" becomes
// "shot.png".
void AnnotateWindowController::saveAs()
{
    leaveEditing();
    const QFileInfo opened(m_imageURL.toLocalFile());
    const bool jpeg = ImageFileIO::type(opened.filePath()) == ImageFileType::jpeg();
    auto* panel = FileDialogs::make(m_window, DialogFolders::forFile(opened.filePath()));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QString pngFilter = QStringLiteral("PNG (*.png)"), jpegFilter = QStringLiteral("JPEG (*.jpg *.jpeg)");
    panel->setNameFilters({pngFilter, jpegFilter});
    panel->selectNameFilter(jpeg ? jpegFilter : pngFilter);
    panel->setDefaultSuffix(jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
    panel->selectFile(opened.completeBaseName() + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png")));
    // The filter only decides the suffix added to a name typed without one; the format written
    // follows the final name.
    connect(panel, &QFileDialog::filterSelected, panel, [panel, pngFilter](const QString& filter) {
        const bool png = filter == pngFilter;
        panel->setDefaultSuffix(png ? QStringLiteral("png") : QStringLiteral("jpg"));
    });
    QPointer<AnnotateWindowController> weak(this);
    connect(panel, &QFileDialog::fileSelected, this, [weak](const QString& file) {
        if (weak && !file.isEmpty())
            weak->saveCopy(file);
    });
    panel->open();
}

// Qt draws the unsaved mark where the title has "[*]". It is appended after the file name has gone
// through LiteralText, so the placeholder itself stays active.
void AnnotateWindowController::showFile()
{
    const QString path = m_imageURL.toLocalFile();
    m_window->setWindowTitle(LiteralText::windowTitle(QFileInfo(path).fileName()) + QStringLiteral("[*]"));
    m_window->setWindowFilePath(path);
}

void AnnotateWindowController::copyImage()
{
    leaveEditing();
    // The task is not awaited and owns its copy, so copying finishes even if the window closes.
    putOnClipboard(m_state->document());
}

// Makes a new folder for one exported file, which keeps the opened file's name and so its type. A
// window holds one such folder at a time.
std::optional<QString> AnnotateWindowController::newExportFile()
{
    const auto folder = ExportFolders::create();
    if (!folder)
        return std::nullopt;
    // The old folder goes only after the new one exists, so a failed creation leaves the earlier
    // export in place.
    if (m_exportDirectory)
        ExportFolders::remove(*m_exportDirectory);
    m_exportDirectory = *folder;
    return *folder + QLatin1Char('/') + QFileInfo(m_imageURL.toLocalFile()).fileName();
}

std::optional<QUrl> AnnotateWindowController::exportTempFile()
{
    // A drag carries the file from its start, so it is written here and now.
    QImage image = rendered();
    // Checked before a folder is made, so a picture that can't be drawn does not cost the previous
    // export.
    if (image.isNull())
        return std::nullopt;
    const std::optional<QString> file = newExportFile();
    if (!file || !ImageFileIO::write(std::move(image), *file, ImageFileIO::type(*file), m_state->document().pointScale,
                                     platform::privateFileMode))
        return std::nullopt;
    return QUrl::fromLocalFile(*file);
}

QCoro::Task<> AnnotateWindowController::share()
{
    leaveEditing();
    const std::optional<QString> file = newExportFile();
    if (!file)
        co_return;
    const BusyCursor busy;
    // The worker holds its own document and path and uses nothing of the controller, so the window
    // may close during the write.
    QFuture<bool> writing = QtConcurrent::run([document = m_state->document(), file = *file] {
        QImage image = AnnotationRenderer::render(document);
        return !image.isNull() && ImageFileIO::write(std::move(image), file, ImageFileIO::type(file), document.pointScale,
                                                      platform::privateFileMode);
    });
    // The file, not the window, is what is offered, so it goes out even when the window has closed.
    if (co_await writing)
        environment().openWithDesktop(*file);
}

// Draws the document as it stands, without leaveEditing, so making the drag's picture does not end
// typing or apply a crop.
QImage AnnotateWindowController::bottomBarDragImage()
{
    RenderCache fresh;
    const QImage image = AnnotationRenderer::render(m_state->document(), fresh);
    return image.isNull() ? image : inPoints(image, m_state->document().pointScale);
}

void AnnotateWindowController::bottomBarPin()
{
    const QImage image = rendered();
    if (!image.isNull())
        m_actions.onPin(inPoints(image, m_state->document().pointScale));
}

// Opened without blocking, unlike the alert for a failed load, so coroutines that call it run on.
// The alert deletes itself when closed.
void AnnotateWindowController::showError(const QString& message)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, m_window);
    LiteralText::showAsWritten(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    platform::AlertLayout::fit(*alert);
    alert->open();
}

// ---- closing

bool AnnotateWindowController::shouldClose()
{
    // Comes before the question, so text still being typed counts as a change worth saving.
    leaveEditing();
    if (m_allowClose || !m_state->hasUnsavedChanges())
        return true;
    // Done closes it once the file is written, or shows why not.
    if (m_closing)
        return false;
    // The prompt answers later, so this close is refused now; Save or Don’t Save then closes the
    // window themselves.
    askToSave();
    return false;
}

// Puts up the prompt and returns at once; the pointer lets agreeAllToQuit wait for its end. Save
// goes through done(), Don’t Save closes without asking, and Cancel changes nothing. The prompt
// deletes itself on closing, so the pointer must not be kept.
QMessageBox* AnnotateWindowController::askToSave()
{
    auto* alert = new QMessageBox(m_window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("closePrompt"));
    platform::AlertLayout::fit(*alert);
    alert->setText(L("Do you want to save the changes to “%@”?", QFileInfo(m_imageURL.toLocalFile()).fileName()));
    alert->setInformativeText(L("Your changes will be lost if you don’t save them."));
    LiteralText::showAsWritten(*alert);
    QPushButton* save = alert->addButton(L("Save"), QMessageBox::AcceptRole);
    alert->addButton(L("Cancel"), QMessageBox::RejectRole);
    QPushButton* discard = alert->addButton(L("Don’t Save"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(save);
    QPointer<AnnotateWindowController> weak(this);
    connect(alert, &QMessageBox::buttonClicked, this, [weak, save, discard](QAbstractButton* button) {
        if (!weak)
            return;
        if (button == save) {
            weak->done();
        } else if (button == discard) {
            weak->m_allowClose = true;
            weak->m_window->closeNow();
        }
    });
    alert->open();
    return alert;
}

// Asks about each editor with unsaved changes in turn and stops with false at the first one that
// stays open. Editors without changes are passed over and not closed here.
QCoro::Task<bool> AnnotateWindowController::agreeAllToQuit()
{
    // A copy: each answer may close its window, which leaves the list.
    const std::vector<QPointer<AnnotateWindowController>> editors(liveControllers().begin(), liveControllers().end());
    for (const QPointer<AnnotateWindowController>& editor : editors) {
        if (!editor)
            continue;
        editor->leaveEditing();
        if (editor->m_allowClose || !editor->m_state->hasUnsavedChanges())
            continue;
        // The question is about this window: it comes forward, wherever the Quit came from.
        editor->m_window->raise();
        editor->m_window->activateWindow();
        // Heard through a promise of our own: the prompt goes with its window when an answer
        // closes it, and an await on the prompt itself would never return.
        auto answered = std::make_shared<QPromise<void>>();
        answered->start();
        const QFuture<void> answer = answered->future();
        QMessageBox* prompt = editor->askToSave();
        // The buttons' own handling runs before this: a saved or given-up window allows closing.
        connect(prompt, &QMessageBox::finished, prompt, [answered] { QTimer::singleShot(0, [answered] { answered->finish(); }); });
        // The promise is finished from a zero timer, so this resumes in a later turn of the event
        // loop and not inside the prompt's own signal.
        co_await answer;
        // Its Save closes the window once the file is written.
        if (editor) {
            // The button's handler has already run done(), which put its turn into m_lastSave, so
            // this waits for that save. The turn ends after m_allowClose is set. The future is
            // copied since the editor may go during the wait.
            const QFuture<void> saving = editor->m_lastSave;
            co_await saving;
        }
        // Covers Cancel, a failed write, a turn to Save As and drawing done during the write: in
        // each the editor is still there and has not agreed to close.
        if (editor && !editor->m_allowClose)
            co_return false;
    }
    co_return true;
}

void AnnotateWindowController::willClose()
{
    m_toolbar->detachColorPanel();
    closePopover();
    // The folder outlives the window for a while, because the program it was shared with or
    // dropped on may not have read the file yet.
    if (m_exportDirectory)
        ExportFolders::removeLater(*m_exportDirectory, environment().exportLifetime);
    auto& controllers = liveControllers();
    // Off the list at once, so opening the same file again makes a new window instead of raising
    // this one.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), this), controllers.end());
    // Deferred because this runs inside the window's own close event, and the destructor deletes
    // that window.
    deleteLater();
}

// ---- placement, crop, background

void AnnotateWindowController::toolbarAddImage()
{
    auto* panel = FileDialogs::make(m_window, DialogFolders::saveFolder());
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setNameFilter(OutsidePictures::openFilter());
    QPointer<AnnotateWindowController> weak(this);
    connect(panel, &QFileDialog::fileSelected, this, [weak](const QString& file) {
        if (!weak || file.isEmpty())
            return;
        auto loaded = ImageFileIO::load(file);
        if (!loaded) {
            weak->showError(loaded.error().message);
            return;
        }
        weak->place(std::move(*loaded));
    });
    panel->open();
}

// Puts a picture in the middle of the visible crop at its natural size in points, shrunk to at
// most 60 percent of the crop either way. A 400 by 300 picture without a scale, in a document at
// scale 2, is 800 by 600; a 1000 by 1000 crop shrinks it by 0.75 to 600 by 450.
void AnnotateWindowController::place(ImageFileIO::Loaded picture)
{
    const AnnotationDocument& document = m_state->document();
    const Rect crop = document.effectiveCrop();
    const double factor = document.pointScale / picture.pointScale.value_or(1);
    const double w = picture.image.width() * factor, h = picture.image.height() * factor;
    // An empty picture would lead to a division by zero below.
    if (w <= 0 || h <= 0)
        return;
    // The 1.0 keeps small pictures from being enlarged.
    const double s = std::min({0.6 * crop.width() / w, 0.6 * crop.height() / h, 1.0});
    const double width = w * s, height = h * s;
    Annotation mark = Annotation::make(Kind::image, Rect(crop.midX() - width / 2, crop.midY() - height / 2, width, height),
                                       AnnotationStyle{});
    mark.image = AnnotationImage::make(std::move(picture.image));
    m_state->setTool(EditorTool::select);
    m_state->add(std::move(mark), true);
}

// The first call starts a crop and the next applies it. Open text is ended first, so typing and
// cropping don't run at once.
void AnnotateWindowController::toggleCrop()
{
    if (!m_state->cropDraft()) {
        if (m_canvas->textView())
            m_canvas->endTextEditing();
        m_state->beginCrop();
    } else {
        m_state->applyCrop();
    }
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void AnnotateWindowController::canvasShowBackground()
{
    QToolBar* bar = m_toolbar->toolbar();
    auto* item = bar ? bar->findChild<QWidget*>(QString::fromLatin1(EditorToolbar::ID::edit)) : nullptr;
    if (!item)
        return;
    const QRectF r = item->rect();
    // Points the popover at the last third of the toolbar item: for one 90 wide, x 60 to 90.
    toolbarShowBackground(item, QRectF(2 * r.width() / 3, 0, r.width() / 3, r.height()));
}

void AnnotateWindowController::toolbarShowBackground(QWidget* from, const QRectF& rect)
{
    // Asking again while the popover is open closes it.
    if (m_backgroundPopover && m_backgroundPopover->isVisible()) {
        closePopover();
        return;
    }
    auto* popover = new QFrame(m_window, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("backgroundPopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    auto* model = new BackgroundPanelModel(m_state->document().background, popover);
    QPointer<AnnotateWindowController> weak(this);
    model->onChange = [weak](const BackgroundSettings& settings) {
        if (!weak)
            return;
        // Everything changed while the popover is open is one undo step, closed when it closes.
        weak->m_state->beginInteractiveChange();
        weak->m_state->editLive([&](AnnotationDocument& document) { document.background = settings; });
    };
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BackgroundPanelView(model, popover));
    // Connected to destroyed, not to a button, so the undo step is closed however the popover goes
    // away.
    connect(popover, &QObject::destroyed, this, [weak] {
        if (weak)
            weak->popoverClosed();
    });
    m_backgroundPopover = popover;
    popover->adjustSize();
    const QPoint below = from->mapToGlobal(QPoint(int(rect.center().x()), int(rect.bottom())));
    // Centred under the button where the screen has the room, and like every popup wholly on the
    // screen where it has not, as near an edge an editor may stand.
    const QRect area = platform::ScreenFit::availableArea(*from);
    const QSize size = popover->size();
    // With a screen 1920 wide, a popover 300 wide under a button at 1900 would start at 1750 and
    // is moved to 1620. The inner max keeps the upper bound from falling below the lower one when
    // the popover is larger than the screen, which std::clamp does not allow.
    popover->move(std::clamp(below.x() - size.width() / 2, area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                  std::clamp(below.y() + 4, area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    popover->show();
}

QWidget* AnnotateWindowController::backgroundPopover() const { return m_backgroundPopover.data(); }

// Closing deletes the popover, and its destroyed signal leads to popoverClosed, where the tidying
// up is done.
void AnnotateWindowController::closePopover()
{
    if (m_backgroundPopover)
        m_backgroundPopover->close();
}

// Ends the undo step that the model's changes opened, then lets the toolbar catch up.
void AnnotateWindowController::popoverClosed()
{
    m_state->endInteractiveChange();
    m_backgroundPopover = nullptr;
    m_toolbar->sync();
}

// ---- counters and auto blur

void AnnotateWindowController::promptCounterNumber()
{
    const AnnotationDocument& document = m_state->document();
    // A selected counter gets its own number changed; with any other mark selected, or none, the
    // prompt is about the next counter to be placed.
    const Annotation* selected = m_state->selectedItem();
    if (selected && selected->kind != Kind::counter)
        selected = nullptr;
    const CounterStyle style = selected ? selected->style.counterStyle : m_state->style().counterStyle;
    std::optional<long long> number = selected ? document.counterNumber(selected->id) : std::nullopt;
    if (!number)
        number = m_state->nextCounterOverride().value_or(document.nextCounterNumber());

    auto* dialog = new QInputDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("counterPrompt"));
    const QString title = selected ? L("Set Counter Number") : L("Set Next Counter Number");
    dialog->setWindowTitle(title);
    dialog->setLabelText(title + QStringLiteral("\n") + L("Counters placed after it continue from this number."));
    dialog->setTextValue(CounterStyles::label(style, *number));
    dialog->setOkButtonText(L("Set"));
    dialog->setCancelButtonText(L("Cancel"));
    QPointer<AnnotateWindowController> weak(this);
    // The style is captured, so the answer is read in the style the number was shown in, even if
    // the selection has changed since. Text that gives no number in that style changes nothing.
    connect(dialog, &QInputDialog::textValueSelected, this, [weak, style](const QString& text) {
        if (!weak)
            return;
        if (const auto value = CounterStyles::number(style, text)) {
            weak->m_state->setCounterNumber(*value);
            weak->m_toolbar->sync();
        }
    });
    dialog->open();
}

void AnnotateWindowController::autoBlur(AutoBlurTarget target)
{
    leaveEditing();
    // Works on the base picture, without the marks drawn over it, and passes the scale along for
    // the padding.
    runAutoBlur(target, m_state->document().baseImage, m_state->document().pointScale);
}

// Faces are detected anew on each call. Sensitive text comes from the recognition started with the
// window, so the image passed in is used for faces only.
QCoro::Task<std::expected<std::vector<Rect>, QString>> AnnotateWindowController::findings(AutoBlurTarget target,
                                                                                           QImage image)
{
    if (target == AutoBlurTarget::faces) {
        showToast(L("Looking for faces…"));
        const auto detect = environment().detectors.faces;
        auto detection = detect(std::move(image));
        co_return co_await std::move(detection);
    }
    if (!m_state->textBoxes())
        showToast(L("Recognizing text…"));
    auto waiting = textFindings();
    const auto text = co_await std::move(waiting);
    if (!text)
        co_return std::unexpected(text.error());
    co_return text->sensitive;
}

// Finds the regions, blurs those not yet covered and reports the result in a toast. The document
// may have changed during the search, so the regions are added to the state as it is when the
// search ends.
QCoro::Task<> AnnotateWindowController::runAutoBlur(AutoBlurTarget target, QImage image, double pointScale)
{
    QPointer<AnnotateWindowController> weak(this);
    auto finding = findings(target, std::move(image));
    const auto found = co_await std::move(finding);
    if (!weak)
        co_return;
    if (!found) {
        showToast(found.error(), 4);
        co_return;
    }
    // Text boxes hug the glyphs; a little more hides their antialiased edges too.
    const double padding = target == AutoBlurTarget::faces ? 0 : 2 * pointScale;
    // The padding is two points in picture pixels, so 4 at scale 2. The count returned can be
    // lower than the number found, and the message needs both.
    const int added = m_state->addBlurRegions(*found, padding);
    if (added > 0)
        m_state->setTool(EditorTool::pixelate);
    showToast(autoBlurMessage(target, int(found->size()), added), 2.2);
}

// Tells apart nothing found, found but nothing added, and added. Five faces found with three newly
// blurred reads as three.
QString AnnotateWindowController::autoBlurMessage(AutoBlurTarget target, int found, int added)
{
    const bool faces = target == AutoBlurTarget::faces;
    if (found == 0)
        return faces ? L("No faces found") : L("No sensitive text found");
    if (added == 0)
        return L("Already blurred");
    const QString form = faces ? L10n::plural(added, L("Blurred %d face"), L("Blurred %d faces|few"), L("Blurred %d faces"))
                               : L10n::plural(added, L("Blurred %d item"), L("Blurred %d items|few"), L("Blurred %d items"));
    return formatText(form, {static_cast<long long>(added)});
}

// ---- key equivalents

bool AnnotateWindowController::handleKeyEquivalent(QKeyEvent* event)
{
    // True means the key was handled, and the window then swallows the press that follows; false
    // leaves it to the menus and the focused widget.
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int key = platform::latinKey(*event);
    // While text is edited, the usual editing keys act on the text and not on the drawing. Other
    // keys, such as Ctrl+S, fall through to the editor's own list.
    if (QTextEdit* text = m_canvas->textView()) {
        const char* action = nullptr;
        switch (key) {
        case Qt::Key_Z: action = shift ? "redo" : "undo"; break;
        case Qt::Key_C: action = "copy"; break;
        case Qt::Key_V: action = "paste"; break;
        case Qt::Key_X: action = "cut"; break;
        case Qt::Key_A: action = "selectAll"; break;
        default: break;
        }
        // The names are slots of QTextEdit, called by name; the result says whether the call went
        // through.
        if (action)
            return QMetaObject::invokeMethod(text, action);
    }
    switch (key) {
    case Qt::Key_Z:
        shift ? m_state->redo() : m_state->undo();
        return true;
    case Qt::Key_S:
        saveAs();
        return true;
    // Zooming in sits above the Shift check because many keyboards need Shift for the plus sign.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(zoomPercent() * 1.25);
        return true;
    default:
        break;
    }
    // Below here a combination with Shift is not the editor's and is left to others.
    if (shift)
        return false;
    switch (key) {
    case Qt::Key_C: copyImage(); return true;
    case Qt::Key_D:
        if (const Annotation* selected = m_state->selectedItem()) {
            // The duplicate needs an id of its own, since marks are looked up by id. It is shifted
            // by 12 points, 24 pixels at scale 2, so it doesn't hide the original.
            Annotation copy = *selected;
            copy.id = QUuid::createUuid();
            const double offset = 12 * m_state->document().pointScale;
            copy.move(Vector{offset, offset});
            m_state->add(std::move(copy), true);
        }
        return true;
    // Uses close(), not closeNow(), so unsaved changes are still asked about.
    case Qt::Key_W: m_window->close(); return true;
    case Qt::Key_0: zoomToFit(); return true;
    case Qt::Key_1: setZoom(100); return true;
    // 0.8 is the inverse of 1.25, so one step out undoes one step in unless a limit was reached.
    case Qt::Key_Minus: setZoom(zoomPercent() * 0.8); return true;
    case Qt::Key_Return: done(); return true;
    default: return false;
    }
}

} // namespace pelmot
