#include "Localization/QtTranslations.h"

#include "Localization/L10n.h"
#include "Platform/Logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace pelmot::QtTranslations {

QLocale interfaceLocale()
{
    return L10n::language() == AppLanguage::en ? QLocale(QLocale::English, QLocale::UnitedStates)
                                               : QLocale(QLocale::Ukrainian, QLocale::Ukraine);
}

bool install()
{
    static std::unique_ptr<QTranslator> installed;
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    const QLocale locale = interfaceLocale();
    QLocale::setDefault(locale);
    // Qt's texts are English in the source.
    if (L10n::language() == AppLanguage::en)
        return true;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        qCWarning(lcPlatform) << "Qt's translation for" << locale.name() << "is missing from" << folder;
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

QString dataSize(qint64 bytes) { return interfaceLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

} // namespace pelmot::QtTranslations
