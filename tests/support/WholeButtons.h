#pragma once

// Included by tests that check a window's push buttons and texts at the size the window is shown at.

#include "Quillmark/Shared/PushButtonPadding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

namespace pelmot::test {

// Whether each of `shown`, push buttons inside `window`, shows its whole text, with the padding the
// desktop's buttons have, inside the window and clear of the others.
inline ::testing::AssertionResult buttonsShowWholeText(const QWidget& window, const QList<QPushButton*>& shown)
{
    const auto place = [&window](const QPushButton* button) { return QRect(button->mapTo(&window, QPoint()), button->size()); };
    for (const QPushButton* button : shown) {
        const QString name = button->text() + QStringLiteral(" (") + QString::number(button->isEnabled() ? 1 : 0) + QLatin1Char(')');
        const int room = button->width() - button->fontMetrics().horizontalAdvance(button->text());
        if (room < 2 * PushButtonPadding::horizontal)
            return ::testing::AssertionFailure() << name.toStdString() << ": " << room << " pixels around the text";
        if (button->visibleRegion() != QRegion(button->rect()))
            return ::testing::AssertionFailure() << name.toStdString() << ": cut off by what holds it";
        if (!window.rect().contains(place(button)))
            return ::testing::AssertionFailure() << name.toStdString() << ": beyond the window's edge";
        for (const QPushButton* other : shown)
            if (other != button && place(other).adjusted(-1, -1, 1, 1).intersects(place(button)))
                return ::testing::AssertionFailure() << name.toStdString() << ": touches " << other->text().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The same for every visible push button inside `window`.
inline ::testing::AssertionResult buttonsShowWholeText(const QWidget& window)
{
    QList<QPushButton*> shown;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisible())
            shown << button;
    return buttonsShowWholeText(window, shown);
}

// Whether every visible label, check box and menu inside `window` shows its whole text: a
// wrapped label as tall as its width needs and no line of it wider, anything else as large as its text (a menu: its
// longest choice), inside the window, and clear of the other texts and the push buttons.
inline ::testing::AssertionResult textsShowWhole(const QWidget& window)
{
    QList<const QWidget*> texts;
    QList<const QWidget*> taken;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        if ((label && !label->text().isEmpty()) || qobject_cast<const QCheckBox*>(widget) ||
            qobject_cast<const QComboBox*>(widget))
            texts << widget;
        if (texts.contains(widget) || qobject_cast<const QPushButton*>(widget))
            taken << widget;
    }
    const auto place = [&window](const QWidget* widget) { return QRect(widget->mapTo(&window, QPoint()), widget->size()); };
    for (const QWidget* widget : texts) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* box = qobject_cast<const QCheckBox*>(widget);
        const auto* menu = qobject_cast<const QComboBox*>(widget);
        const std::string name = (label ? label->text() : box ? box->text() : menu->currentText()).toStdString();
        if (label && label->wordWrap()) {
            if (label->height() < label->heightForWidth(label->width()))
                return ::testing::AssertionFailure() << name << ": " << label->height() << " pixels tall, needs "
                                                     << label->heightForWidth(label->width());
            // A run without a break in it is laid out on one line, however much wider than the label.
            const QRect room = label->contentsRect();
            const int widest = label->fontMetrics()
                                   .boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, label->text())
                                   .width();
            if (widest > room.width())
                return ::testing::AssertionFailure() << name << ": a line " << widest << " pixels wide in "
                                                     << room.width();
        } else {
            const QSize needed = menu ? menu->sizeHint() : widget->minimumSizeHint();
            if (widget->width() < needed.width() || widget->height() < needed.height())
                return ::testing::AssertionFailure() << name << ": " << widget->width() << "×" << widget->height()
                                                     << ", needs " << needed.width() << "×" << needed.height();
        }
        if (widget->visibleRegion() != QRegion(widget->rect()))
            return ::testing::AssertionFailure() << name << ": cut off by what holds it";
        if (!window.rect().contains(place(widget)))
            return ::testing::AssertionFailure() << name << ": beyond the window's edge";
        for (const QWidget* other : taken)
            if (other != widget && place(other).intersects(place(widget)))
                return ::testing::AssertionFailure() << name << ": overlaps " << other->objectName().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace pelmot::test
