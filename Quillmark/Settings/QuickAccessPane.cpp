/*
 * Builds the rows for where the floating cards sit, how large they are, how they close and what
 * their save button does. The constructor makes the controls, binds them to fields of
 * CaptureSettings in the store, and passes them to addSection in two groups. The pane keeps no
 * pointers to them: later picks reach the store through the controls' own connections, and the
 * callbacks given to follow and enableWhile read the store again.
 */
#include "Quillmark/Settings/QuickAccessPane.h"

#include "Localization/L10n.h"
#include "Quillmark/Settings/StepSlider.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// The caption is 60 wide whatever its text, so boxes on lines stacked under each other start at
// the same x. 190 is a minimum: fixedWidth widens the box when an entry needs more.
QWidget* labelled(const QString& title, QComboBox* control)
{
    auto* label = new QLabel(title);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFixedWidth(60);
    return PrefLayout::line({label, PrefLayout::fixedWidth(control, 190)}, 6);
}
} // namespace

QuickAccessPane::QuickAccessPane(SettingsStore& store, QWidget* parent)
    : Pane(parent)
{
    using namespace SettingsControls;
    QComboBox* edge = menu(store, "quickAccessEdge", optionEntries<ScreenEdge>(), &CaptureSettings::quickAccessEdge);
    PrefLayout::fixedWidth(edge, 260);
    auto* size = new StepSlider(QStringList(5, QString()), 260);
    size->setObjectName(QStringLiteral("quickAccessSize"));
    // The slider works in positions, the store in OverlaySize. This cast and the allCases lookup
    // below undo each other only while an enumerator's value equals its position: picking index 2
    // writes the third case, which has to cast back to 2.
    follow(store, size, [&store, size] { size->setIndex(int(store.value().quickAccessSize)); });
    QObject::connect(size, &StepSlider::indexPicked, size, [&store](int index) {
        write(store, [&](CaptureSettings& settings) { settings.quickAccessSize = allCases<OverlaySize>().at(std::size_t(index)); });
    });
    // The screen choice is shown as a checkbox: ticked means active, and unticking writes main.
    addSection({
        PrefLayout::row(L("Position on screen"), {edge}),
        PrefLayout::row(L("Multi-display"),
                        {checkBox(
                             store, L("Move to active screen"), "quickAccessScreen",
                             [](const CaptureSettings& s) { return s.quickAccessScreen == QuickAccessScreen::active; },
                             [](CaptureSettings& s, bool on) { s.quickAccessScreen = on ? QuickAccessScreen::active : QuickAccessScreen::main; }),
                         PrefLayout::note(L("Active screen is the screen where your cursor is pointing."))}),
        PrefLayout::row(L("Overlay size"), {size}),
    });

    std::vector<MenuEntry<std::int64_t>> intervals;
    for (std::int64_t seconds : {5, 10, 15, 30, 60, 120})
        intervals.push_back({secondsText(seconds), seconds});
    auto* closing = new QWidget;
    auto* closingLines = new QVBoxLayout(closing);
    closingLines->setContentsMargins(0, 0, 0, 0);
    closingLines->addWidget(labelled(L("Action:"), menu(store, "quickAccessAutoCloseAction", optionEntries<AutoCloseAction>(),
                                                         &CaptureSettings::quickAccessAutoCloseAction)));
    closingLines->addWidget(labelled(L("Interval:"), menu(store, "quickAccessAutoCloseSeconds", std::move(intervals),
                                                           &CaptureSettings::quickAccessAutoCloseSeconds)));
    // Disabling a widget in Qt disables its children too, so one condition on the container covers
    // both lines.
    enableWhile(store, closing, [](const CaptureSettings& s) { return s.quickAccessAutoClose; });
    QComboBox* destination = menu<bool>(store, "quickAccessAskForDestination",
                                        {{L("Save to \"Export location\""), false}, {L("Ask for destination"), true}},
                                        &CaptureSettings::quickAccessAskForDestination);
    PrefLayout::fixedWidth(destination, 260);
    addSection({
        PrefLayout::row(L("Auto-close"), {checkBox(store, L("Enable"), "quickAccessAutoClose", &CaptureSettings::quickAccessAutoClose), closing}),
        PrefLayout::row(L("Drag & drop"),
                        {checkBox(store, L("Close after dragging"), "quickAccessCloseAfterDragging", &CaptureSettings::quickAccessCloseAfterDragging)}),
        PrefLayout::row(L("Save button behavior"), {destination}),
    });
}

} // namespace pelmot
