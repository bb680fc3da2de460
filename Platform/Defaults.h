#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace pelmot::platform {

// The user-defaults store: a typed key-value map saved as JSON after every change. Values are
// booleans, integers, doubles, texts, data, arrays and dictionaries, and a stored text is never
// read back as data or the other way round. Reads are safe from any thread; writes and change
// signals belong to the thread that owns the object.
class Defaults : public QObject {
    Q_OBJECT
public:
    // The store in $XDG_CONFIG_HOME/Pelmot/defaults.json, created on first use.
    static Defaults& standard();

    // Loads the file. Temporary files that saves cut short by a crash left in its folder are
    // removed first; a file that cannot be read (see `corruptFileKeptAt`) is moved aside.
    explicit Defaults(QString filePath, QObject* parent = nullptr);

    const QString& filePath() const { return m_filePath; }

    bool contains(const QString& key) const;
    QStringList keys() const;
    // The stored value as it is, or an invalid QVariant.
    QVariant value(const QString& key) const;
    // The stored value as the file writes it, in compact JSON; empty for an absent key.
    QByteArray storedForm(const QString& key) const;

    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    // An integer also reads as a double, as numbers do in the platform's defaults.
    std::optional<double> number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;

    // Stores a value of one of the supported types (int is kept as a 64-bit integer); any other
    // type is refused and returns false. Saves at once; signals only when the value changed.
    bool set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Calls `callback` in `context`'s thread whenever `key` changes; ends with `context`.
    QMetaObject::Connection observe(const QString& key, QObject* context, std::function<void()> callback);

    // Writes the value under `key` to a file of its own beside the store, for a reader that could
    // not decode it and is about to replace it: data and text as they are, anything else in its
    // stored form. Returns that file's path, empty when it failed
    // (then the value must not be replaced) or when there is no value.
    QString keepValueAside(const QString& key) const;

    // Where the file was moved when it could not be read at load, empty otherwise.
    const QString& corruptFileKeptAt() const { return m_corruptFileKeptAt; }

signals:
    void valueChanged(const QString& key);

private:
    void load();
    void save() const;

    QString m_filePath;
    QString m_corruptFileKeptAt;
    mutable QReadWriteLock m_lock;
    QVariantMap m_values;
};

} // namespace pelmot::platform
