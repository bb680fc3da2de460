#pragma once

#include "Platform/DesktopSettings.h"

#include <map>

namespace pelmot::test {

// Schemas, their keys and the text form of each value, as the desktop tool reports them; a reset
// key takes its value from `defaults`, or goes when it has none there.
class MemoryDesktopSettings final : public DesktopSettings {
public:
    std::map<QString, std::map<QString, QString>> schemas;
    std::map<QString, QString> defaults;
    int writes = 0;
    mutable int listings = 0;

    std::optional<QStringList> keys(const QString& schema) const override
    {
        ++listings;
        if (!schemas.contains(schema))
            return std::nullopt;
        QStringList names;
        for (const auto& [name, value] : schemas.at(schema))
            names << name;
        return names;
    }
    std::optional<QString> value(const QString& schema, const QString& key) const override
    {
        if (!schemas.contains(schema) || !schemas.at(schema).contains(key))
            return std::nullopt;
        return schemas.at(schema).at(key);
    }
    void setValue(const QString& schema, const QString& key, const QString& value) override
    {
        ++writes;
        schemas[schema][key] = value;
    }
    void reset(const QString& schema, const QString& key) override
    {
        if (defaults.contains(key))
            setValue(schema, key, defaults.at(key));
        else
            schemas[schema].erase(key);
    }
};

} // namespace pelmot::test
