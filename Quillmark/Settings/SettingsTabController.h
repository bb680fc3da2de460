#pragma once

#include "Quillmark/Shared/KeptWindow.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <vector>

class QActionGroup;
class QStackedWidget;
class QToolBar;
class QVariantAnimation;

namespace pelmot {

// The settings window itself: a toolbar of tabs over the selected pane. The window is always
// exactly as tall as the selected pane, or as the screen lets it be, the pane then scrolling in
// it; switching tabs moves only its bottom edge while the new
// pane fades in, and panes whose content changes height ask for a refit. A pane is made when its
// tab is first selected (or the pane asked for), so opening the window costs one pane, not ten.
class SettingsTabController : public KeptWindow {
    Q_OBJECT
public:
    explicit SettingsTabController(QWidget* parent = nullptr);

    // Adds a tab whose pane `makePane` makes; `symbol` names its toolbar image (none when the name
    // is unknown). The first tab added is selected, which makes its pane at once.
    void add(const QString& label, const QString& symbol, std::function<QWidget*()> makePane);

    QStringList labels() const;
    int selectedIndex() const;
    // The tab's pane, made now if it was not yet.
    QWidget* pane(int index);
    // Selects the tab at `index`; out of range does nothing.
    void select(int index);
    // Selects the first tab labelled `name`, or labelled as `name` reads in the interface language;
    // false (and no change) when none is.
    bool selectNamed(const QString& name);

    // Takes the selected pane's height, keeping the top-left corner where the screen leaves room.
    void fitWindow(bool animated);
    // The height a pane wants at the fixed pane width, rounded up to a whole point.
    static int measure(QWidget* pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resize(int paneHeight, QWidget* fading, bool animated);

    QToolBar* m_toolBar;
    QActionGroup* m_tabs;
    // One widget a tab: an empty stand-in until the tab's pane is made.
    QStackedWidget* m_stack;
    // Emptied once the tab's pane exists.
    std::vector<std::function<QWidget*()>> m_makers;
    // The height's change under way, if any.
    QPointer<QVariantAnimation> m_heightAnimation;
    // A fit the shown pane's change asked for waits for the next turn.
    bool m_fitAsked = false;
};

} // namespace pelmot
