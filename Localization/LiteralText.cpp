/*
 * Rewrites or flags text so that Qt widgets show its special characters instead of acting on them.
 */
#include "Localization/LiteralText.h"

#include <QLabel>
#include <QMessageBox>

namespace pelmot::LiteralText {

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString title(const QString& text)
{
    QString shown = text;
    // "Q&A" becomes "Q&&A", which Qt draws with a single "&".
    shown.replace(u'&', QStringLiteral("&&"));
    shown.replace(u'\t', u' ');
    return shown;
}

QString windowTitle(const QString& text)
{
    QString shown = text;
    return shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void showAsWritten(QMessageBox& alert)
{
    alert.setTextFormat(Qt::PlainText);
    // The label is found by Qt's internal object name; without one, only the main text changes.
    if (auto* informative = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

} // namespace pelmot::LiteralText
