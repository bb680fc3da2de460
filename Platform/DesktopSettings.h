#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace pelmot {

// Typed desktop settings addressed by schema and key; values are in their text form ("['<Super>p']").
class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;

    // The schema's keys, or nothing when the schema is not installed.
    virtual std::optional<QStringList> keys(const QString& schema) const = 0;
    virtual std::optional<QString> value(const QString& schema, const QString& key) const = 0;
    virtual void setValue(const QString& schema, const QString& key, const QString& value) = 0;
    // Back to the schema's default.
    virtual void reset(const QString& schema, const QString& key) = 0;
    // Every key of the schema with its value, or nothing when the schema is not installed. A
    // backend that can read them all at once does so instead of one key at a time.
    virtual std::optional<std::map<QString, QString>> values(const QString& schema) const;
};

// The settings through the desktop's command-line tool, which needs no library of its own and
// finds whichever storage backend the session uses.
class GSettingsTool final : public DesktopSettings {
public:
    std::optional<QStringList> keys(const QString& schema) const override;
    std::optional<QString> value(const QString& schema, const QString& key) const override;
    void setValue(const QString& schema, const QString& key, const QString& value) override;
    void reset(const QString& schema, const QString& key) override;
    std::optional<std::map<QString, QString>> values(const QString& schema) const override;
};

// The text that a string value in its text form holds ("'a\'b'" gives "a'b"); nothing when the
// value is not a string.
std::optional<QString> settingsText(const QString& value);

} // namespace pelmot
