#include "AnnotateEditor/AnnotateOptions.h"

#include "Platform/Defaults.h"

namespace pelmot::AnnotateOptions {

namespace {

const platform::Defaults& store(const platform::Defaults* defaults)
{
    return defaults ? *defaults : platform::Defaults::standard();
}

// The defaults' Boolean reading: numbers are true when not zero, texts when they say yes, true or
// a non-zero number; anything else, or nothing, is false.
bool booleanValue(const platform::Defaults* defaults, const char* key)
{
    const QVariant value = store(defaults).value(QString::fromLatin1(key));
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int: return value.toLongLong() != 0;
    case QMetaType::Double: return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return text.toLongLong() != 0;
    }
    default: return false;
    }
}

} // namespace

bool inverseArrowDirection(const platform::Defaults* defaults) { return booleanValue(defaults, inverseArrowKey); }

bool smoothDrawing(const platform::Defaults* defaults)
{
    // Only a stored Boolean (or the numbers 0 and 1, which stand for one) can turn smoothing off.
    const QVariant value = store(defaults).value(QString::fromLatin1(smoothDrawingKey));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == 0 || number == 1)
            return number == 1;
    }
    return true;
}

bool drawShadow(const platform::Defaults* defaults) { return booleanValue(defaults, objectShadowKey); }

bool alwaysOnTop(const platform::Defaults* defaults) { return booleanValue(defaults, alwaysOnTopKey); }

} // namespace pelmot::AnnotateOptions
