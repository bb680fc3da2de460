/*
 * Holds the saved areas in memory and sends each add, remove and rename through `changed`, which
 * signals first and writes second. Directly connected listeners thus see the new list while the
 * defaults still hold the old one.
 */
#include "Quillmark/Selection/SavedAreasStore.h"

#include "Platform/Defaults.h"

namespace pelmot {

SavedAreasStore& SavedAreasStore::shared()
{
    // Allocated and not deleted, so it stays valid for objects destroyed during program exit.
    static SavedAreasStore* store = new SavedAreasStore(platform::Defaults::standard());
    return *store;
}

SavedAreasStore::SavedAreasStore(platform::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_list(SavedAreaList::load(defaults))
{
}

void SavedAreasStore::setList(SavedAreaList list)
{
    if (list == m_list)
        return;
    m_list = std::move(list);
    emit listChanged();
}

SavedArea SavedAreasStore::add(const QString& name, const Rect& rect)
{
    SavedArea area = m_list.add(name, rect);
    changed();
    return area;
}

void SavedAreasStore::remove(const SavedArea& area)
{
    m_list.remove(area.id);
    changed();
}

void SavedAreasStore::rename(const SavedArea& area, const QString& name)
{
    m_list.rename(area.id, name);
    changed();
}

void SavedAreasStore::changed()
{
    emit listChanged();
    m_list.save(m_defaults);
}

} // namespace pelmot
