#pragma once

#include "CaptureKit/SavedAreaList.h"

#include <QObject>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// The one owner of the saved areas while the program runs: loads the list once and writes it back
// after every change, so nothing is lost if the program ends abruptly. Main thread.
class SavedAreasStore final : public QObject {
    Q_OBJECT
public:
    // Over the standard user defaults, created on first use.
    static SavedAreasStore& shared();

    explicit SavedAreasStore(platform::Defaults& defaults, QObject* parent = nullptr);

    const SavedAreaList& list() const { return m_list; }
    // Replaces the list without writing it; signals only a real change.
    void setList(SavedAreaList list);

    // Each writes the whole list, also when the list operation changed nothing.
    SavedArea add(const QString& name, const Rect& rect);
    void remove(const SavedArea& area);
    void rename(const SavedArea& area, const QString& name);

signals:
    void listChanged();

private:
    void changed();

    platform::Defaults& m_defaults;
    SavedAreaList m_list;
};

} // namespace pelmot
