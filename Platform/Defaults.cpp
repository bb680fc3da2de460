/*
 * Keeps a map of typed values in memory and mirrors it to a JSON file. The constructor fills the
 * map from the file; from then on reads are answered from memory, and each accepted set or
 * effective removal rewrites the whole file under the write lock. Values pass through normalized
 * before they enter the map and through toJson on their way out, with fromJson as the counterpart
 * at load. The typed getters fetch through value, which takes the read lock, and compare the
 * stored type instead of converting.
 */
#include "Platform/Defaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"
#include "Platform/RegularFile.h"
#include "Platform/StoredJson.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace pelmot::platform {

namespace {
using nlohmann::json;

// Data is the one type JSON has no form for; it is stored as {"$data": base64}.
constexpr auto dataTag = "$data";

// One unsupported element at any depth refuses the whole list or map; empty containers pass.
bool isSupported(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), isSupported);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), isSupported);
    }
    default:
        return false;
    }
}

// Widens int to qint64 at every depth, because integer and fromJson know whole numbers only as
// LongLong. Without this a value set as int would read as nothing through integer until the next
// start, and setting 5 as int and then as qint64 would count as a change.
QVariant normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return QVariant(qint64(value.toInt()));
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(normalized(element));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    default:
        return value;
    }
}

json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QByteArray:
        return json{{dataTag, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QVariantList: {
        json array = json::array();
        for (const QVariant& element : value.toList())
            array.push_back(toJson(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        json object = json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    default:
        // An invalid QVariant, which fromJson makes of a JSON null at load, goes back to the file
        // as null.
        return nullptr;
    }
}

QVariant fromJson(const json& value)
{
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
        return QVariant(qint64(value.get<std::int64_t>()));
    // The parser hands non-negative whole numbers over as unsigned, so an ordinary 5 comes through
    // here. Numbers above 9223372036854775807 do not fit qint64 and become doubles, which may
    // round them.
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(number));
        return QVariant(double(number));
    }
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case json::value_t::array: {
        QVariantList list;
        for (const json& element : value)
            list.append(fromJson(element));
        return list;
    }
    case json::value_t::object: {
        // Only an object with this single member, holding a text, is data: {"$data": "YWI="}
        // becomes the two bytes "ab". With a second member, or a number under the tag, it stays a
        // dictionary.
        if (value.size() == 1 && value.contains(dataTag) && value[dataTag].is_string())
            return QByteArray::fromBase64(QByteArray::fromStdString(value[dataTag].get<std::string>()));
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
        return map;
    }
    default:
        return {};
    }
}

// Demands the exact type, since QVariant would otherwise convert, turning the text "12" into the
// integer 12. To the caller a mismatch looks the same as an absent key.
template <typename T>
std::optional<T> typed(const QVariant& value, QMetaType::Type type)
{
    if (value.typeId() != type)
        return std::nullopt;
    return value.value<T>();
}
} // namespace

Defaults& Defaults::standard()
{
    // Built once even when several threads ask first, and never deleted, so it outlives other
    // static objects at exit. A folder failure is only logged; the store is created all the same.
    static Defaults* instance = [] {
        const auto folder = ensurePrivateFolder(configurationPath());
        if (!folder)
            qCWarning(lcPlatform) << "settings folder unavailable:" << folder.error().message;
        return new Defaults(configurationPath() + QStringLiteral("/defaults.json"));
    }();
    return *instance;
}

Defaults::Defaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    load();
}

// Runs only from the constructor, before another thread can reach the object, so it fills m_values
// without the lock.
void Defaults::load()
{
    // A save that a crash cut short leaves its temporary file; the previous file is still whole.
    recoverInterruptedWrites(QFileInfo(m_filePath).absolutePath());
    auto bytes = readStoredFile(m_filePath);
    // No file is the ordinary first start and leaves the map empty. Any other read error is
    // handled like content that does not parse.
    if (!bytes && bytes.error().reason == ReadError::Reason::missing)
        return;
    const auto document = bytes ? parseJson(*bytes) : std::nullopt;
    if (!document || !document->is_object()) {
        // Never save over a file we could not read: it may hold everything the user set.
        m_corruptFileKeptAt = keepAside(m_filePath);
        qCWarning(lcPlatform) << "unreadable settings kept at" << m_corruptFileKeptAt;
        return;
    }
    // Settings of a file others could read are the user's own and are made so before anything
    // else is written into them.
    if (!makeOwnerOnly(m_filePath))
        qCWarning(lcPlatform) << "cannot make the settings file private";
    for (auto it = document->begin(); it != document->end(); ++it)
        m_values.insert(QString::fromStdString(it.key()), fromJson(it.value()));
}

// The caller must hold m_lock, because m_values is read here without locking; set and remove hold
// it for writing. A failed write is logged but not returned, so memory keeps the new value.
void Defaults::save() const
{
    json document = json::object();
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        document[it.key().toStdString()] = toJson(it.value());
    const QByteArray bytes = QByteArray::fromStdString(document.dump(2));
    if (const auto written = writeFileAtomically(m_filePath, bytes, privateFileMode); !written)
        qCWarning(lcPlatform) << "cannot save settings:" << written.error().message;
}

QByteArray Defaults::storedForm(const QString& key) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? QByteArray::fromStdString(toJson(stored).dump(-1, ' ', false, json::error_handler_t::replace))
                            : QByteArray();
}

bool Defaults::contains(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_values.contains(key);
}

QStringList Defaults::keys() const
{
    QReadLocker locker(&m_lock);
    return m_values.keys();
}

QVariant Defaults::value(const QString& key) const
{
    QReadLocker locker(&m_lock);
    return m_values.value(key);
}

std::optional<bool> Defaults::boolean(const QString& key) const { return typed<bool>(value(key), QMetaType::Bool); }

std::optional<qint64> Defaults::integer(const QString& key) const
{
    return typed<qint64>(value(key), QMetaType::LongLong);
}

std::optional<double> Defaults::number(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Double)
        return stored.toDouble();
    return std::nullopt;
}

std::optional<QString> Defaults::string(const QString& key) const
{
    return typed<QString>(value(key), QMetaType::QString);
}

std::optional<QByteArray> Defaults::data(const QString& key) const
{
    return typed<QByteArray>(value(key), QMetaType::QByteArray);
}

std::optional<QVariantList> Defaults::array(const QString& key) const
{
    return typed<QVariantList>(value(key), QMetaType::QVariantList);
}

std::optional<QVariantMap> Defaults::dictionary(const QString& key) const
{
    return typed<QVariantMap>(value(key), QMetaType::QVariantMap);
}

bool Defaults::set(const QString& key, const QVariant& value)
{
    if (!isSupported(value))
        return false;
    const QVariant stored = normalized(value);
    bool changed = false;
    {
        QWriteLocker locker(&m_lock);
        const auto existing = m_values.constFind(key);
        // Types are compared as well, because QVariant finds the integer 1 and the double 1.0
        // equal although the getters tell them apart. This must be settled before the insert,
        // which replaces the value that existing points to.
        changed = existing == m_values.constEnd() || existing->typeId() != stored.typeId() || *existing != stored;
        m_values.insert(key, stored);
        save();
    }
    // Emitted after the locker's block has ended: the lock is not recursive, so a directly
    // connected slot that reads the store would otherwise wait for itself.
    if (changed)
        emit valueChanged(key);
    return true;
}

void Defaults::remove(const QString& key)
{
    bool removed = false;
    {
        QWriteLocker locker(&m_lock);
        removed = m_values.remove(key) > 0;
        if (removed)
            save();
    }
    if (removed)
        emit valueChanged(key);
}

QString Defaults::keepValueAside(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return {};
    // Data and text as they are; anything else as the file writes it.
    const QByteArray bytes = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray()
        : stored.typeId() == QMetaType::QString                      ? stored.toString().toUtf8()
                                                                      : storedForm(key);
    const QString kept = keepAside(QFileInfo(m_filePath).absolutePath() + QLatin1Char('/') + key, bytes);
    // An absent value and a failed write both return an empty path; only the failure logs a
    // warning.
    if (kept.isEmpty())
        qCWarning(lcPlatform) << "an unreadable stored value could not be kept aside";
    return kept;
}

QMetaObject::Connection Defaults::observe(const QString& key, QObject* context, std::function<void()> callback)
{
    // One signal serves all keys, so each observer filters for its own. With context as the
    // receiver, Qt queues the call when context lives in another thread; the callback gets no
    // value and may, by the time it reads one, see a later one.
    return connect(this, &Defaults::valueChanged, context, [key, callback = std::move(callback)](const QString& changed) {
        if (changed == key)
            callback();
    });
}

} // namespace pelmot::platform
