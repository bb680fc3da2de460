#pragma once

#include "Quillmark/Shared/AppCommand.h"
#include "Quillmark/Shared/HotKey.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace pelmot {

namespace platform {
class Defaults;
}

// The user's global shortcuts: which hot key runs which command. Built from the defaults and the
// stored changes under "QuillmarkShortcuts"; every change is saved at once and registered again.
// Lives on the main thread.
class ShortcutStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* defaultsKey = "QuillmarkShortcuts";

    // Reads the stored map; registers nothing and writes nothing.
    explicit ShortcutStore(platform::Defaults& defaults, QObject* parent = nullptr);
    ~ShortcutStore() override;

    // The shortcut a configurable command has out of the box.
    static std::optional<HotKey> defaultHotKey(AppCommand command);

    const std::map<AppCommand, HotKey>& hotKeys() const { return m_hotKeys; }
    // Commands whose shortcut the desktop refused at the last registration.
    const std::set<AppCommand>& conflicts() const { return m_conflicts; }
    bool isRecording() const { return m_isRecording; }
    platform::Defaults& defaults() const { return m_defaults; }

    std::optional<HotKey> hotKey(AppCommand command) const;

    // Gives `command` the combination (nothing clears it), taking it off any other command; saves
    // and registers again.
    void set(std::optional<HotKey> hotKey, AppCommand command);
    // Every configurable command back to its default shortcut or to none; saves and registers.
    void restoreDefaults();
    // Replaces the registered shortcuts with the current map and refills `conflicts`.
    void registerHotKeys();
    // True takes every shortcut off the desktop so that the combination being recorded reaches the
    // recorder; false registers them again. Acts on every call, even with the current value.
    void setIsRecording(bool recording);

    // Called with the command when one of the shortcuts is pressed.
    void setPerform(std::function<void(AppCommand)> perform);

signals:
    void hotKeysChanged();
    void conflictsChanged();
    void isRecordingChanged();

private:
    void setHotKeys(std::map<AppCommand, HotKey> hotKeys);
    void setConflicts(std::set<AppCommand> conflicts);
    void save();
    void keepUnreadableStoredValueAside();

    platform::Defaults& m_defaults;
    std::map<AppCommand, HotKey> m_hotKeys;
    std::set<AppCommand> m_conflicts;
    bool m_isRecording = false;
    std::function<void(AppCommand)> m_perform = [](AppCommand) {};
    // The stored value could not be read; it is kept aside before the first save replaces it.
    bool m_storedValueUnreadable = false;
};

} // namespace pelmot
