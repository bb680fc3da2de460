#pragma once

// Included by tests that check a window's push buttons at the size the window is shown at.

#include "Quillmark/Shared/PushButtonPadding.h"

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

} // namespace pelmot::test
