#pragma once

#include "CaptureKit/SavedArea.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// The user's saved areas, newest first, at most `limit`. A plain value: only `load` and `save`
// touch the user defaults.
class SavedAreaList {
public:
    static constexpr std::size_t limit = 10;
    static constexpr auto defaultsKey = "SavedAreas";

    SavedAreaList() = default;
    // Keeps the first `limit` areas.
    explicit SavedAreaList(std::vector<SavedArea> areas);

    const std::vector<SavedArea>& areas() const { return m_areas; }

    // Trims the name (a blank one becomes the next free "Area n"), keeps the rectangle as `kept`
    // does, replaces any area of the same name in any letter case and puts the new one first.
    SavedArea add(const QString& name, const Rect& rect);
    // The rectangle an area saved from `rect` has: its whole points.
    static Rect kept(const Rect& rect) { return rect.integral().standardized(); }
    // The first "prefix n" (n from 1) that no area has as its exact name.
    QString nextDefaultName(const QString& prefix) const;
    void remove(const QUuid& id);
    // A blank name or an unknown id changes nothing; other areas of that name stay.
    void rename(const QUuid& id, const QString& name);

    // The stored list, or an empty one when nothing readable is stored. Never writes.
    static SavedAreaList load(const platform::Defaults& defaults);
    // Writes the list, first keeping stored data it cannot read in a file of its own
    // (`Defaults::keepValueAside`); when that fails nothing is written.
    void save(platform::Defaults& defaults) const;

    QByteArray encode() const;
    // The stored areas, all of them; nothing when any part does not read.
    static std::optional<std::vector<SavedArea>> decode(const QByteArray& bytes);

    bool operator==(const SavedAreaList&) const = default;

private:
    std::vector<SavedArea> m_areas;
};

} // namespace pelmot
