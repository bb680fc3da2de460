/*
 * Lays out the about page from top to bottom: a header with icon and texts, a place for the update
 * section, a divider and a footer with two buttons. The constructor builds all of it except the
 * update section, which setUpdatesSection adds later into the layout kept in m_updates. Changes in
 * that section's content then make the window refit.
 */
#include "Quillmark/Settings/AboutPane.h"

#include "CaptureHistory/HistoryPersistence.h"
#include "Localization/L10n.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Onboarding/UpdatesSection.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Shared/AppIconArt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// Sizes are given as if the default font had 13 points and scale with the real one: 30 on a
// 10-point default becomes 30 * 10 / 13, about 23.
QLabel* text(const QString& content, double pointSize, QPalette::ColorRole role)
{
    auto* label = new QLabel(content);
    QFont font = label->font();
    font.setPointSizeF(pointSize * label->font().pointSizeF() / 13.0);
    label->setFont(font);
    label->setForegroundRole(role);
    return label;
}
} // namespace

AboutPane::AboutPane(ShortcutStore& shortcuts, QWidget* parent)
    : QWidget(parent)
    , m_updates(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(30, 30, 30, 30);
    header->setSpacing(28);
    auto* icon = new QLabel;
    QPixmap art = QPixmap::fromImage(AppIconArt::image(256));
    // Asked for at 256 pixels and shown at two pixels per point, the picture fills the 128-point
    // label.
    art.setDevicePixelRatio(2.0);
    icon->setPixmap(art);
    icon->setFixedSize(128, 128);
    icon->setScaledContents(true);
    header->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    // The product's name reads the same in every language.
    lines->addWidget(text(QStringLiteral("Pelmot"), 30, QPalette::WindowText));
    const QString version = QCoreApplication::applicationVersion();
    QLabel* versionLine = text(L("Version %@", version.isEmpty() ? QStringLiteral("dev") : version), 17, QPalette::PlaceholderText);
    versionLine->setObjectName(QStringLiteral("version"));
    lines->addWidget(versionLine);
    lines->addSpacing(14);
    lines->addWidget(text(L("Screenshots, recordings and annotation from the tray."), 12, QPalette::PlaceholderText));
    header->addLayout(lines);
    header->addStretch(1);
    layout->addLayout(header);

    // Empty for now, but added here so that a later section lands between header and divider.
    m_updates->setContentsMargins(24, 0, 24, 18);
    layout->addLayout(m_updates);

    layout->addWidget(PrefLayout::divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    // A nested layout would take the pane's zero spacing and leave the two buttons touching.
    footer->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    footer->addStretch(1);
    auto* guide = new QPushButton(L("Welcome Guide"));
    // The store is captured by reference and used at each click, so it must outlive the pane.
    connect(guide, &QPushButton::clicked, this, [&shortcuts] { Onboarding::show(shortcuts); });
    auto* folder = new QPushButton(L("Open Capture History Folder"));
    connect(folder, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl::fromLocalFile(HistoryPersistence::folder())); });
    footer->addWidget(guide);
    footer->addWidget(folder);
    layout->addLayout(footer);
}

// Each call appends below what is already there; an earlier section is not replaced.
void AboutPane::setUpdatesSection(UpdatesSection* section)
{
    section->setParent(this);
    m_updates->addWidget(section);
    // With the pane as context, the connection ends when either side is destroyed.
    connect(section, &UpdatesSection::contentChanged, this, [] { PrefLayout::refit(); });
    PrefLayout::refit();
}

} // namespace pelmot
