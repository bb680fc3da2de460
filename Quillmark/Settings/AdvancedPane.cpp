/*
 * Builds the advanced settings page as a series of sections whose controls are tied to the
 * settings store. The pane has no fields of its own: the helpers from SettingsControls connect
 * each control to a member of CaptureSettings, and the history slider is tied by hand because it
 * works with indexes. The store is captured by reference in several click handlers, so it must
 * outlive the page. Resetting goes through a replaceable question, which lets a caller answer
 * without a message box.
 */
#include "Quillmark/Settings/AdvancedPane.h"

#include "Localization/L10n.h"
#include "Platform/AlertLayout.h"
#include "Quillmark/Settings/FileNameEditor.h"
#include "Quillmark/Settings/StepSlider.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace pelmot {

namespace {
// `forever` is no stop: a stored `forever` shows at "1 month" and stays until the slider moves.
constexpr std::array historySteps{HistoryRetention::never, HistoryRetention::day, HistoryRetention::threeDays, HistoryRetention::week,
                                  HistoryRetention::month};

// Blocks until the box is closed and returns true for the Reset button alone, so Cancel or Escape
// leaves the settings as they are. Reset is the default button, so Enter confirms.
bool askToReset(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QString(), L("Reset all settings to their defaults?"), QMessageBox::NoButton, parent);
    QPushButton* reset = box.addButton(L("Reset"), QMessageBox::AcceptRole);
    box.addButton(L("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(reset);
    platform::AlertLayout::fit(box);
    box.exec();
    return box.clickedButton() == reset;
}
} // namespace

AdvancedPane::AdvancedPane(SettingsStore& store, QStringList ocrLanguages, std::function<bool()> confirmReset, QWidget* parent)
    : Pane(parent)
{
    using namespace SettingsControls;
    // An empty function tests as false. The default is made here because it needs this pane as the
    // parent of its box.
    if (!confirmReset)
        confirmReset = [this] { return askToReset(this); };

    auto* edit = new QPushButton(L("Edit"));
    // The parent window is looked up at the click, since the pane may not yet sit in its final
    // window while it is being built.
    QObject::connect(edit, &QPushButton::clicked, edit, [&store, this] {
        FileNameEditor editor(store, window());
        editor.exec();
    });
    addSection({PrefLayout::row(L("File name"),
                                {edit, checkBox(store, L("Ask for name after every capture"), "askForNameAfterCapture", &CaptureSettings::askForNameAfterCapture),
                                 checkBox(store, L("Add \"@2x\" suffix to HiDPI screenshots"), "retinaSuffix", &CaptureSettings::retinaSuffix),
                                 PrefLayout::note(L("This option improves compatibility with displaying HiDPI screenshots in third-party apps."))})});

    QComboBox* clipboard = menu(store, "clipboardMode", optionEntries<ClipboardMode>(), &CaptureSettings::clipboardMode);
    PrefLayout::fixedWidth(clipboard, 250);
    addSection({PrefLayout::row(L("Copy to clipboard"),
                                {clipboard, PrefLayout::note(L("Adjust this option if you've encountered any issues with pasting from clipboard or clipboard managers."))})});

    addSection({PrefLayout::row(L("Pinned screenshots"), {PrefLayout::line({
                                                             checkBox(store, L("Rounded corners"), "pinnedRoundedCorners", &CaptureSettings::pinnedRoundedCorners),
                                                             checkBox(store, L("Shadow"), "pinnedShadow", &CaptureSettings::pinnedShadow),
                                                             checkBox(store, L("Border"), "pinnedBorder", &CaptureSettings::pinnedBorder),
                                                         })})});

    QStringList stepTitles;
    // Titles follow the order of historySteps, so a slider index is also an index into that array.
    // The two handlers below rely on this.
    for (HistoryRetention step : historySteps)
        stepTitles << title(step);
    auto* history = new StepSlider(stepTitles, 280);
    history->setObjectName(QStringLiteral("historyRetention"));
    // Finds the slider position of the stored value: threeDays gives 2, and a value that is not
    // among the five steps gives the last index, 5 - 1 = 4.
    follow(store, history, [&store, history] {
        const auto* found = std::find(historySteps.begin(), historySteps.end(), store.value().historyRetention);
        history->setIndex(found == historySteps.end() ? int(historySteps.size()) - 1 : int(found - historySteps.begin()));
    });
    QObject::connect(history, &StepSlider::indexPicked, history, [&store](int index) {
        // Goes back from index to value through the same array; at() throws rather than reading
        // past its end.
        write(store, [index](CaptureSettings& s) { s.historyRetention = historySteps.at(std::size_t(index)); });
    });
    addSection({PrefLayout::row(L("Keep history"), {history, PrefLayout::note(L("You can restore old files with \"Capture History\" option from the tray menu."))})});

    addSection({PrefLayout::row(L("Selection"), {checkBox(store, L("Remember last selection"), "rememberLastSelection", &CaptureSettings::rememberLastSelection),
                                                 PrefLayout::note(L("Capture Area and All-In-One open with the last area, ready to capture again or adjust."))})});

    // A recognizer that could not tell its languages still reads English, its default.
    if (ocrLanguages.isEmpty())
        ocrLanguages = {QStringLiteral("en-US")};
    // No value means automatic detection, which is kept first so that the separator inserted at
    // row 1 falls between it and the languages. With only en-US the rows are automatic, separator,
    // English.
    std::vector<MenuEntry<std::optional<QString>>> languages{{L("Automatically Detect Language"), std::nullopt}};
    for (const QString& code : ocrLanguages)
        languages.push_back({L10n::languageName(code), code});
    QComboBox* language = menu(store, "ocrLanguage", std::move(languages), &CaptureSettings::ocrLanguage);
    language->insertSeparator(1);
    PrefLayout::fixedWidth(language, 260);
    auto* languageLabel = new QLabel(L("Language:"));
    languageLabel->setForegroundRole(QPalette::PlaceholderText);
    addSection({PrefLayout::row(L("Text recognition"), {languageLabel, language,
                                                        checkBox(store, L("Keep line breaks"), "ocrKeepLineBreaks", &CaptureSettings::ocrKeepLineBreaks)})});

    auto* reset = new QPushButton(L("Reset All Settings…"));
    reset->setObjectName(QStringLiteral("reset"));
    // The question is copied into the handler because the parameter is gone once the constructor
    // returns. The store is reset only after a yes.
    QObject::connect(reset, &QPushButton::clicked, reset, [&store, confirmReset] {
        if (confirmReset())
            store.reset();
    });
    addSection({
        PrefLayout::row(L("API"), {checkBox(store, L("Allow applications to control Pelmot"), "allowURLCommands", &CaptureSettings::allowURLCommands),
                                   PrefLayout::note(L("Disable this option to prevent external apps from controlling Pelmot via pelmot:// URLs."))}),
        PrefLayout::row(L("Reset"), {reset}),
    });
}

} // namespace pelmot
