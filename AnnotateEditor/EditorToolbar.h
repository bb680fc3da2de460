#pragma once

#include "AnnotateEditor/EditorState.h"
#include "AnnotateEditor/EditorToolbarDelegate.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QColorDialog;
class QToolButton;

namespace pelmot {

class SegmentedControl;

// The editor window's toolbar. It changes the model in two ways only, by setting the state's tool
// and by style changes through EditorState::updateStyle; everything that needs the window goes to
// the delegate. `sync` mirrors the state into the controls and rebuilds every menu from it.
class EditorToolbar : public QObject {
    Q_OBJECT
public:
    // The item identifiers, which also name the items' widgets (objectName), in toolbar order.
    struct ID {
        static constexpr auto edit = "annotate.edit";
        static constexpr auto tools = "annotate.tools";
        static constexpr auto color = "annotate.color";
        static constexpr auto width = "annotate.width";
        static constexpr auto style = "annotate.style";
        static constexpr auto magic = "annotate.magic";
        static constexpr auto flexibleSpace = "annotate.flexibleSpace";
        static constexpr auto save = "annotate.save";
        static constexpr auto done = "annotate.done";
    };
    static QStringList itemIdentifiers();

    explicit EditorToolbar(std::shared_ptr<EditorState> state, QObject* parent = nullptr);
    ~EditorToolbar() override;

    // Not owned; the window installs it and may reparent it.
    QToolBar* toolbar() const { return m_toolbar; }
    void setDelegate(EditorToolbarDelegate* delegate) { m_delegate = delegate; }

    void sync();

    // The toolbar that last opened the shared colour dialog, which sends its picks there only.
    static EditorToolbar* colorPanelOwner();
    // Stops this toolbar receiving the colour dialog's picks, when it still holds the dialog.
    void detachColorPanel();
    // The one colour dialog of the application, created on first use.
    static QColorDialog* sharedColorPanel();

private:
    QWidget* makeItem(const QString& identifier);
    void configureEditControl();
    void configureToolControl();
    QToolButton* makeMenuItem(const char* identifier, const QString& label, const QString& toolTip);

    QMenu* colorMenu(const AnnotationColor& current);
    QMenu* widthMenu(const AnnotationStyle& style);
    QMenu* styleMenu(const AnnotationStyle& style, std::optional<Annotation::Kind> kind);
    void addObscureItems(QMenu* menu, ObscureStyle current);
    QMenu* autoBlurMenu(bool includeStyles, std::optional<ObscureStyle> current);
    QAction* addItem(QMenu* menu, const QString& title, void (EditorToolbar::*action)(QAction*));
    void replaceMenu(QPointer<QMenu>& slot, QMenu* menu);

    void editClicked();
    void toolClicked();
    void saveClicked();
    void doneClicked();
    void pickColor(QAction* item);
    void otherColor(QAction* item);
    void colorPanelChanged(const QColor& color);
    void pickWidth(QAction* item);
    void pickTextSize(QAction* item);
    void pickArrowStyle(QAction* item);
    void pickTextStyle(QAction* item);
    void pickSpotlightShape(QAction* item);
    void pickCounterStyle(QAction* item);
    void pickHighlighterShape(QAction* item);
    void pickObscureStyle(QAction* item);
    void setCounterNumber(QAction* item);
    void blurFaces(QAction* item);
    void blurSensitiveText(QAction* item);

    // Calls the delegate when there is one.
    template <typename Call>
    void tellDelegate(Call call);

    std::shared_ptr<EditorState> m_state;
    EditorToolbarDelegate* m_delegate = nullptr;
    QPointer<QToolBar> m_toolbar;
    SegmentedControl* m_editControl;
    SegmentedControl* m_toolControl;
    QToolButton* m_colorItem;
    QToolButton* m_widthItem;
    QToolButton* m_styleItem;
    QToolButton* m_magicItem;
    // Rebuilt on every sync; the old ones go once their event (a pick, say) has been handled.
    QPointer<QMenu> m_colorMenu;
    QPointer<QMenu> m_widthMenu;
    QPointer<QMenu> m_styleMenu;
    QPointer<QMenu> m_pixelateMenu;
    std::unique_ptr<QMenu> m_magicMenu;
};

} // namespace pelmot
