#include "Localization/QtTranslations.h"

#include "Localization/L10n.h"
#include "Platform/Logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace pelmot::QtTranslations {

namespace {

// Texts that Qt 6 moved to a new context its Ukrainian file has not caught up with; the context
// they came from still holds them.
constexpr struct {
    const char* now;
    const char* before;
} movedContexts[] = {{"QAbstractFileIconProvider", "QFileDialog"}};

// Standard button texts that must read as the application's own dialogs do.
constexpr struct {
    const char* context;
    const char* text;
} applicationWords[] = {{"QPlatformTheme", "OK"}};

// Asked before Qt's own translation, it answers only where that falls short.
class QtTranslationGaps final : public QTranslator {
public:
    explicit QtTranslationGaps(const QTranslator& qt) : m_qt(qt) {}

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        for (const auto& moved : movedContexts)
            if (qstrcmp(context, moved.now) == 0)
                return m_qt.translate(moved.before, source, disambiguation, n);
        for (const auto& word : applicationWords)
            if (qstrcmp(context, word.context) == 0 && qstrcmp(source, word.text) == 0)
                return L(word.text);
        return {};
    }

private:
    const QTranslator& m_qt;
};

} // namespace

QLocale interfaceLocale()
{
    return L10n::language() == AppLanguage::en ? QLocale(QLocale::English, QLocale::UnitedStates)
                                               : QLocale(QLocale::Ukrainian, QLocale::Ukraine);
}

bool install()
{
    static std::unique_ptr<QTranslator> installed;
    static std::unique_ptr<QTranslator> gaps;
    for (auto* translator : {&gaps, &installed}) {
        if (*translator)
            QCoreApplication::removeTranslator(translator->get());
        translator->reset();
    }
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
    // Installed last, so asked first.
    gaps = std::make_unique<QtTranslationGaps>(*installed);
    QCoreApplication::installTranslator(gaps.get());
    return true;
}

QString dataSize(qint64 bytes)
{
    // Qt writes one word after every count of bytes ("1 bytes", "5 байти"); the word agrees with
    // the number only through the language's plural rule.
    if (bytes > -1000 && bytes < 1000)
        return formatText(L10n::plural(bytes, L("%d byte"), L("%d bytes [2-4]"), L("%d bytes")), {bytes});
    return interfaceLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace pelmot::QtTranslations
