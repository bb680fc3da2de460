#pragma once

#include "AnnotateEditor/BottomBar.h"
#include "AnnotateEditor/CanvasView.h"
#include "AnnotateEditor/EditorDetectors.h"
#include "AnnotateEditor/EditorToolbarDelegate.h"
#include "AnnotateEditor/ImageFileIO.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QKeyEvent;
class QMessageBox;
class QScrollArea;

namespace pelmot {

class AnnotateWindow;
class EditorState;
class EditorToolbar;
class ToastView;

// What the editor reports back to whoever opened it.
struct AnnotateActions {
    std::function<void(const QUrl& savedFile)> onSaved = [](const QUrl&) {};
    std::function<void(const QImage& flattened)> onPin = [](const QImage&) {};
};

// One editor window for one image file: it lays out the canvas, toolbar, bottom bar and toast,
// follows every change of the editor state, and carries out the commands of its parts (saving,
// copying, exporting, crop, background, counters, auto blur, zoom, key equivalents). A window
// lives from `open` until it closes; the same file opened again brings its window forward.
class AnnotateWindowController : public QObject,
                                 public CanvasViewDelegate,
                                 public EditorToolbarDelegate,
                                 public BottomBarDelegate {
    Q_OBJECT
public:
    // What every editor window is given from the application around it.
    struct Environment {
        // Adds the application's menu actions (settings, quit, editing, window) to a window.
        std::function<void(QWidget* window)> attachMenus = [](QWidget*) {};
        EditorDetectors detectors = EditorDetectors::standard();
        // Offers the file to another application of the user's choice (Share).
        std::function<void(const QString& file)> openWithDesktop;
        std::chrono::milliseconds exportLifetime{60'000};
    };
    static Environment& environment();

    // The window showing the file, or null when it cannot be loaded (the user has been told).
    static AnnotateWindowController* open(const QUrl& imageURL, const AnnotateActions& actions);
    static void removeExportFiles();
    // Asked before the application quits: each editor with unsaved changes comes forward and asks
    // to save them, as its close does. True once every one has nothing unsaved or has closed
    // (saved, or the changes given up); false as soon as the user keeps one open.
    static QCoro::Task<bool> agreeAllToQuit();
    static const std::vector<AnnotateWindowController*>& live();

    ~AnnotateWindowController() override;

    QUrl imageURL() const { return m_imageURL; }
    AnnotateWindow* window() const { return m_window; }
    EditorState& state() const { return *m_state; }
    CanvasView* canvas() const { return m_canvas; }
    BottomBar* bottomBar() const { return m_bottomBar; }
    ToastView* toast() const { return m_toast; }
    EditorToolbar& toolbar() const { return *m_toolbar; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    std::optional<QString> exportDirectory() const { return m_exportDirectory; }

    // Zoom as the user sees it: magnification × point scale × 100.
    double zoomPercent() const;
    void zoomToFit();
    // Zooms keeping what is at `around` (a viewport position; its centre by default) in place.
    void setZoom(double percent, std::optional<QPointF> around = std::nullopt);
    bool zoomFits() const { return m_zoomFits; }

    QImage rendered();
    void done();
    void saveAs();
    void copyImage();
    std::optional<QUrl> exportTempFile();
    void place(ImageFileIO::Loaded picture);
    void toggleCrop();
    void promptCounterNumber();
    void autoBlur(AutoBlurTarget target);
    static QString autoBlurMessage(AutoBlurTarget target, int found, int added);
    bool handleKeyEquivalent(QKeyEvent* event);

    void canvasDone() override { done(); }
    void canvasAddImage() override { toolbarAddImage(); }
    void canvasToggleCrop() override { toggleCrop(); }
    void canvasShowBackground() override;

    void toolbarToggleCrop() override { toggleCrop(); }
    void toolbarAddImage() override;
    void toolbarShowBackground(QWidget* from, const QRectF& rect) override;
    void toolbarSaveAs() override { saveAs(); }
    void toolbarDone() override { done(); }
    void toolbarPromptCounterNumber() override { promptCounterNumber(); }
    void toolbarAutoBlur(AutoBlurTarget target) override { autoBlur(target); }

    void bottomBarZoom(std::optional<double> percent) override;
    void bottomBarShare(QWidget*) override { share(); }
    void bottomBarPin() override;
    void bottomBarCopy() override { copyImage(); }
    QImage bottomBarDragImage() override;
    std::optional<QUrl> bottomBarExportTempFile() override { return exportTempFile(); }

    QWidget* backgroundPopover() const;

signals:
    void textRecognized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AnnotateWindowController(QUrl url, AnnotationDocument document, ImageFileIO::Loaded opened, AnnotateActions actions);

    static QSize initialSize(const AnnotationDocument& document);
    // Names the file this window edits, the one Done writes.
    void showFile();
    void buildContent();
    void observeState();
    QCoro::Task<> recognizeText();
    QCoro::Task<> runAutoBlur(AutoBlurTarget target, QImage image, double pointScale);
    // What auto blur covers for the target: faces, or the sensitive parts of the text.
    QCoro::Task<std::expected<std::vector<Rect>, QString>> findings(AutoBlurTarget target, QImage image);
    QCoro::Task<std::expected<TextFindings, QString>> textFindings();
    void setMagnification(double magnification, std::optional<Point> keep, std::optional<QPointF> at = std::nullopt);
    void showZoom();
    void placeToast();
    void showToast(const QString& message, std::optional<double> duration = std::nullopt);
    void leaveEditing();
    bool shouldClose();
    // Opens the question whether to save before closing; its Save and Don't Save close the window.
    QMessageBox* askToSave();
    void willClose();
    void showError(const QString& message);
    QCoro::Task<> saveAndClose();
    QCoro::Task<> saveCopy(QString path);
    // Writes the document as it is now; true once the file is whole, and then what it holds is
    // marked saved unless the window has closed meanwhile. A failure has been shown.
    QCoro::Task<bool> write(QString path, ImageFileType type);
    QCoro::Task<> share();
    // A new private folder for a file handed to another application, which replaces the last one.
    std::optional<QString> newExportFile();
    void closePopover();
    void popoverClosed();

    QUrl m_imageURL;
    AnnotateActions m_actions;
    ImageFileIO::Loaded m_opened;
    std::shared_ptr<EditorState> m_state;
    AnnotateWindow* m_window;
    CanvasView* m_canvas;
    QScrollArea* m_scrollArea = nullptr;
    QObject* m_viewport = nullptr;
    BottomBar* m_bottomBar = nullptr;
    ToastView* m_toast = nullptr;
    std::unique_ptr<EditorToolbar> m_toolbar;
    QPointer<QFrame> m_backgroundPopover;
    bool m_zoomFits = true;
    bool m_allowClose = false;
    // Done has been asked for and closes the window once its file is written.
    bool m_closing = false;
    // Ends when the last save asked for has ended: saves run one at a time, in the order asked.
    QFuture<void> m_lastSave;
    std::optional<QString> m_exportDirectory;
    // The window's one text recognition, once it has finished.
    std::optional<std::expected<TextFindings, QString>> m_text;
};

} // namespace pelmot
