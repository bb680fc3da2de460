/*
 * Lays out a capture button, a line of hint text and the presets button in one row. A click on the
 * first runs the model's perform callback with the area action, while the presets menu works
 * through its own copy of the model's areaMenu, which therefore has to be filled in before the bar
 * is built.
 */
#include "Quillmark/Selection/CaptureLastAreaBar.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/AreaPresetsMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace pelmot {

CaptureLastAreaBar::CaptureLastAreaBar(AllInOneModel& model, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(10);

    auto* capture = new QPushButton(L("Capture"), this);
    capture->setObjectName(QStringLiteral("capture"));
    capture->setIcon(platform::Symbols::pixmap(QStringLiteral("camera.viewfinder"), 12, QColor(0, 0, 0, 217)));
    // Twice the corner radius of 14 in the style sheet, which makes the ends half circles; change
    // the two together. The hint and the presets button have the same height.
    capture->setFixedHeight(28);
    capture->setCursor(Qt::ArrowCursor);
    capture->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgb(230,230,230); color: rgba(0,0,0,217); border: none; border-radius: 14px;"
        " padding: 0 12px; font-size: 12px; font-weight: 600; }"));
    // A guarded pointer: once the model is destroyed it reads as null and a click does nothing.
    QPointer<AllInOneModel> held(&model);
    connect(capture, &QPushButton::clicked, this, [held] {
        if (held)
            held->perform(AllInOneAction::area);
    });
    row->addWidget(capture);

    auto* hint = new QLabel(L("Return or double-click · drag for a new area"), this);
    // Keeps QLabel from taking a translation that contains markup characters for rich text.
    hint->setTextFormat(Qt::PlainText);
    hint->setFixedHeight(28);
    hint->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0,0,0,140); color: rgba(255,255,255,217); border-radius: 14px;"
        " padding: 0 10px; font-size: 11px; font-weight: 500; }"));
    row->addWidget(hint);

    row->addWidget(AreaPresetsMenu::button(
        model.areaMenu, platform::Symbols::pixmap(QStringLiteral("aspectratio"), 12, QColor(255, 255, 255, 217)),
        QSize(28, 28), QStringLiteral("QToolButton { background: rgba(0,0,0,140); border: none; border-radius: 14px; }"), this));
    // Takes the layout's size, so it follows the last addWidget.
    adjustSize();
}

} // namespace pelmot
