#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <vector>

namespace pelmot {

namespace platform {
class GlobalHotKeys;
}

// The one registry of the application's system-wide hot keys. Actions always run on a later turn
// of the main event loop, never inside the key event's delivery, so an action may register or
// remove hot keys itself.
class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    enum class Group {
        shortcuts, // the user's command shortcuts
        overlay,   // keys of an open selection or scrolling overlay
    };
    using Action = std::function<void()>;
    struct Binding {
        quint32 keyCode;
        quint32 carbonModifiers;
        Action onPress;
        Action onRelease = {};
    };

    // Lives for the whole run, on the desktop's hot-key service.
    static HotKeyCenter& shared();

    explicit HotKeyCenter(platform::GlobalHotKeys& service, QObject* parent = nullptr);
    ~HotKeyCenter() override;

    // False when the combination was refused (held by another program, already registered, or
    // absent from the keyboard); a refused registration still uses up an identifier.
    bool registerHotKey(quint32 keyCode, quint32 carbonModifiers, Group group, Action onPress,
                        Action onRelease = {});
    // The same for each binding, in order, with the desktop asked about all of them at once: an
    // overlay's keys cost one exchange with the display server, not one each.
    std::vector<bool> registerHotKeys(Group group, std::vector<Binding> bindings);
    void unregisterAll(Group group);

private:
    struct Entry {
        Group group;
        Action onPress;
        Action onRelease;
    };

    void installHandlerIfNeeded();
    quint32 takeIdentifier();
    void fire(quint32 identifier, bool released);

    platform::GlobalHotKeys& m_service;
    std::map<quint32, Entry> m_entries;
    quint32 m_nextID = 1;
    bool m_handlerInstalled = false;
};

} // namespace pelmot
