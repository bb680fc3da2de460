#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace pelmot {

class SavedAreasStore;
struct SavedArea;

// The saved areas as a list in which the user renames (double-click, Return) and deletes them.
// Works on the store directly, so every change is saved at once and shows in the area menus.
class SavedAreasEditor final : public QWidget {
    Q_OBJECT
public:
    explicit SavedAreasEditor(QWidget* parent = nullptr);
    explicit SavedAreasEditor(SavedAreasStore& store, QWidget* parent = nullptr);

    std::optional<QUuid> editing() const { return m_editing; }

    void startEditing(const SavedArea& area);
    void commit(const SavedArea& area);
    void cancelEditing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* row(const SavedArea& area, QWidget* parent);

    SavedAreasStore& m_store;
    std::optional<QUuid> m_editing;
    QString m_draft;
    QVBoxLayout* m_layout;
    QWidget* m_list = nullptr;
};

} // namespace pelmot
