/*
 * Keeps a short, newest-first list of named rectangles and converts it to and from JSON bytes in
 * the user defaults. Loading goes through decoding, which accepts the stored list as a whole or
 * not at all, and then through the constructor, which cuts it to the limit. Edits work on the list
 * in memory, so they last only once saved. Saving first decodes what is already stored, so that
 * data that does not read is set aside before it is replaced.
 */
#include "CaptureKit/SavedAreaList.h"

#include "CaptureKit/RecordCoding.h"
#include "Platform/Defaults.h"

#include <QRegularExpression>

#include <algorithm>

namespace pelmot {

namespace {
using coding::Json;

// The pattern admits just the hyphenated form without braces, in either letter case;
// QUuid::fromString alone would also take braces and turn bad text into a null id.
std::optional<QUuid> uuidFromText(const QString& candidate)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(candidate).hasMatch())
        return std::nullopt;
    return QUuid::fromString(candidate);
}

std::optional<std::pair<double, double>> numberPair(const Json& json)
{
    // The size is checked before the elements are indexed; elements after the second are ignored.
    if (!json.is_array() || json.size() < 2 || !json[0].is_number() || !json[1].is_number())
        return std::nullopt;
    return std::pair{json[0].get<double>(), json[1].get<double>()};
}

std::optional<SavedArea> decodeArea(const Json& json)
{
    const auto id = coding::string(json, "id");
    const auto name = coding::string(json, "name");
    const Json* rect = coding::member(json, "rect");
    // The rectangle is stored as [[x, y], [width, height]], so [[10, 20], [300, 200]] reads as
    // origin 10, 20 and size 300 by 200.
    if (!id || !name || !rect || !rect->is_array() || rect->size() < 2)
        return std::nullopt;
    const auto uuid = uuidFromText(*id);
    const auto origin = numberPair((*rect)[0]);
    const auto size = numberPair((*rect)[1]);
    if (!uuid || !origin || !size)
        return std::nullopt;
    return SavedArea{*uuid, *name, Rect(origin->first, origin->second, size->first, size->second)};
}

bool sameNameIgnoringCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

SavedAreaList::SavedAreaList(std::vector<SavedArea> areas)
    : m_areas(std::move(areas))
{
    if (m_areas.size() > limit)
        m_areas.resize(limit);
}

SavedArea SavedAreaList::add(const QString& name, const Rect& rect)
{
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        trimmed = nextDefaultName(QStringLiteral("Area"));
    const SavedArea area{QUuid::createUuid(), trimmed, kept(rect)};
    // Runs before the insertion, since afterwards it would erase the new area too. With ten areas
    // stored, reusing a name leaves ten, while a new name makes eleven and the last one drops off.
    std::erase_if(m_areas, [&](const SavedArea& existing) { return sameNameIgnoringCase(existing.name, trimmed); });
    m_areas.insert(m_areas.begin(), area);
    if (m_areas.size() > limit)
        m_areas.resize(limit);
    return area;
}

QString SavedAreaList::nextDefaultName(const QString& prefix) const
{
    // Ends after at most one more try than there are areas; with "Area 1" and "Area 3" taken it
    // gives "Area 2".
    for (qint64 n = 1;; ++n) {
        const QString candidate = prefix + QLatin1Char(' ') + QString::number(n);
        const bool taken = std::any_of(m_areas.begin(), m_areas.end(),
                                       [&](const SavedArea& area) { return area.name == candidate; });
        if (!taken)
            return candidate;
    }
}

void SavedAreaList::remove(const QUuid& id)
{
    std::erase_if(m_areas, [&](const SavedArea& area) { return area.id == id; });
}

void SavedAreaList::rename(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const auto it = std::find_if(m_areas.begin(), m_areas.end(), [&](const SavedArea& area) { return area.id == id; });
    if (it != m_areas.end())
        it->name = trimmed;
}

QByteArray SavedAreaList::encode() const
{
    Json areas = Json::array();
    for (const SavedArea& area : m_areas) {
        const Rect r = area.rect;
        Json entry = Json::object();
        entry["id"] = area.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
        entry["name"] = area.name.toStdString();
        entry["rect"] = Json::array({Json::array({r.origin.x, r.origin.y}), Json::array({r.size.width, r.size.height})});
        areas.push_back(std::move(entry));
    }
    // A text that cannot be written as JSON makes dump throw, and the empty result tells save to
    // write nothing. An empty list still gives bytes, so it can be saved.
    try {
        return QByteArray::fromStdString(Json{{"areas", std::move(areas)}}.dump());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

std::optional<std::vector<SavedArea>> SavedAreaList::decode(const QByteArray& bytes)
{
    const auto json = coding::parse(bytes);
    const Json* list = json ? coding::member(*json, "areas") : nullptr;
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<SavedArea> areas;
    for (const Json& entry : *list) {
        auto area = decodeArea(entry);
        if (!area)
            return std::nullopt;
        areas.push_back(std::move(*area));
    }
    return areas;
}

SavedAreaList SavedAreaList::load(const platform::Defaults& defaults)
{
    if (const auto bytes = defaults.data(QString::fromLatin1(defaultsKey)))
        if (auto areas = decode(*bytes))
            return SavedAreaList(std::move(*areas));
    return {};
}

void SavedAreaList::save(platform::Defaults& defaults) const
{
    const QByteArray bytes = encode();
    if (bytes.isEmpty())
        return;
    const QString key = QString::fromLatin1(defaultsKey);
    // Read as a variant so that a stored value of another type is noticed too and counts as
    // unreadable.
    const QVariant previous = defaults.value(key);
    const bool readable = previous.typeId() == QMetaType::QByteArray && decode(previous.toByteArray()).has_value();
    if (previous.isValid() && !readable && defaults.keepValueAside(key).isEmpty())
        return;
    defaults.set(key, bytes);
}

} // namespace pelmot
