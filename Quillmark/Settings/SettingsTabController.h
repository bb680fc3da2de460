#pragma once

#include <QList>
#include <QWidget>

class QActionGroup;
class QStackedWidget;
class QToolBar;

namespace pelmot {

// The settings window itself: a toolbar of tabs over the selected pane. The window is always
// exactly as tall as the selected pane; switching tabs moves only its bottom edge while the new
// pane fades in, and panes whose content changes height ask for a refit.
class SettingsTabController : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTabController(QWidget* parent = nullptr);

    // Turns `pane` into a tab; `symbol` names its toolbar image (none when the name is unknown).
    void add(const QString& label, const QString& symbol, QWidget* pane);

    QStringList labels() const;
    int selectedIndex() const;
    QWidget* pane(int index) const;
    // Selects the tab at `index`; out of range does nothing.
    void select(int index);
    // Selects the first tab labelled `name`, or labelled as `name` reads in the interface language;
    // false (and no change) when none is.
    bool selectNamed(const QString& name);

    // Takes the selected pane's height, keeping the top-left corner.
    void fitWindow(bool animated);
    // The height a pane wants at the fixed pane width, rounded up to a whole point.
    static int measure(QWidget* pane);

private:
    void resize(int paneHeight, QWidget* fading, bool animated);

    QToolBar* m_toolBar;
    QActionGroup* m_tabs;
    QStackedWidget* m_stack;
};

} // namespace pelmot
