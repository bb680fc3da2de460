#include "Quillmark/Settings/GeneralPane.h"

#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/LoginItemToggle.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Settings/AfterCaptureTable.h"
#include "Quillmark/Settings/FolderMenu.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// The language picker; a change applies fully only after a relaunch, which the hint offers.
QWidget* languageRow(const std::function<void()>& relaunch)
{
    static const QString launchLanguage = AppLanguageInfo::rawValue(L10n::language());
    auto& defaults = platform::Defaults::standard();
    const QString key = QString::fromLatin1(L10n::defaultsKey);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new QComboBox;
    picker->setObjectName(key);
    for (AppLanguage language : AppLanguageInfo::allCases)
        picker->addItem(AppLanguageInfo::label(language), AppLanguageInfo::rawValue(language));
    // The language the stored choice means, as the interface reads it: a value written by hand
    // ("EN", "en-US") is Ukrainian there, and so here.
    picker->setCurrentIndex(picker->findData(AppLanguageInfo::rawValue(L10n::language())));
    auto* relaunchButton = new QPushButton;
    relaunchButton->setObjectName(QStringLiteral("relaunch"));
    // A small button, in the note's type.
    QFont small = relaunchButton->font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    relaunchButton->setFont(small);
    QObject::connect(relaunchButton, &QPushButton::clicked, relaunchButton, relaunch);
    auto* note = static_cast<QLabel*>(PrefLayout::note(QString()));
    QWidget* hint = PrefLayout::line({note, relaunchButton}, 10);
    // The hint is for someone who has just picked a language, so it is looked up again in that one.
    const auto showHint = [picker, hint, note, relaunchButton] {
        note->setText(L("Relaunch Pelmot to apply the language."));
        // As wide as its text, so the button follows it at the row's spacing.
        note->setFixedWidth(note->fontMetrics().boundingRect(QRect(0, 0, PrefLayout::noteWidth, QWIDGETSIZE_MAX),
                                                              Qt::TextWordWrap, note->text()).width());
        relaunchButton->setText(L("Relaunch"));
        hint->setVisible(picker->currentData().toString() != launchLanguage);
    };
    showHint();
    layout->addWidget(picker, 0, Qt::AlignLeft);
    layout->addWidget(hint);
    QObject::connect(picker, &QComboBox::activated, picker, [picker, hint, key, &defaults, showHint] {
        defaults.set(key, picker->currentData().toString());
        showHint();
        PrefLayout::refit(hint);
    });
    return column;
}
} // namespace

GeneralPane::GeneralPane(SettingsStore& store, ShortcutStore& shortcuts, std::function<void()> relaunch, QWidget* parent)
    : Pane(parent)
{
    using namespace SettingsControls;
    auto* guide = new QPushButton(L("Show Welcome Guide…"));
    QObject::connect(guide, &QPushButton::clicked, guide, [&shortcuts] { Onboarding::show(shortcuts); });
    addSection({
        PrefLayout::row(L("Startup"), {new LoginItemToggle("Start at login")}),
        PrefLayout::row(L("Sounds"), {checkBox(store, L("Play sounds"), "playSounds", &CaptureSettings::playSounds)}),
        PrefLayout::row(L("Tray"), {checkBox(store, L("Show icon"), "showMenuBarIcon", &CaptureSettings::showMenuBarIcon)}),
        PrefLayout::row(L("Taskbar"), {checkBox(store, L("Show icon"), "showDockIcon", &CaptureSettings::showDockIcon)}),
        PrefLayout::row(L("Setup"), {guide}),
        // Both languages at once, so that someone who cannot read the current one finds it.
        PrefLayout::row(QStringLiteral("Мова / Language"), {languageRow(relaunch)}),
    });

    auto* folder = new FolderMenu;
    folder->setObjectName(QStringLiteral("saveFolder"));
    follow(store, folder, [&store, folder] { folder->setUrl(store.value().saveFolder); });
    QObject::connect(folder, &FolderMenu::urlPicked, folder, [&store](const QUrl& url) {
        write(store, [&](CaptureSettings& settings) { settings.saveFolder = url; });
    });
    addSection({
        PrefLayout::row(L("Export location"), {folder}),
        PrefLayout::row(L("Desktop icons"), {checkBox(store, L("Hide while capturing"), "hideDesktopIconsWhileCapturing",
                                                      &CaptureSettings::hideDesktopIconsWhileCapturing)}),
    });

    auto* table = new QWidget;
    auto* centred = new QHBoxLayout(table);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(new AfterCaptureTable(store), 0, Qt::AlignHCenter);
    addSection({
        PrefLayout::row(L("After capture"),
                        {PrefLayout::note(L("Here you can decide what should happen after taking a screenshot or recording a video."))}),
        table,
    });
}

} // namespace pelmot
