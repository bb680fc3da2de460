#pragma once

#include <QLocale>
#include <QString>

namespace pelmot::QtTranslations {

// The locale of the interface language, for numbers, dates and sizes.
QLocale interfaceLocale();

// Qt's own texts (its dialogs, the system's error descriptions) and its default locale follow the
// interface language as it is stored now; its standard OK button says what the application's own
// dialogs say. Called at start, since a change of language applies at the next launch; calling
// again replaces what the last call installed. False when Qt's translation for the language could
// not be loaded (the texts stay English).
bool install();

// A size in bytes in the interface language, decimal units with one decimal ("1.1 MB", "1,1 МБ").
QString dataSize(qint64 bytes);

} // namespace pelmot::QtTranslations
