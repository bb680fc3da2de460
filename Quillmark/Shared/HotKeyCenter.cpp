/*
 * Registers key combinations with the hot-key service under numeric identifiers and runs the
 * matching action when the service reports one. A registration draws its identifiers, asks for the
 * whole batch and keeps entries only for what was granted. A report is queued to the event loop
 * and its identifier looked up there, so a key removed in between does nothing.
 */
#include "Quillmark/Shared/HotKeyCenter.h"

#include "Platform/CaptureTiming.h"
#include "Platform/GlobalHotKeys.h"

#include <QCoreApplication>
#include <QThread>

#include <limits>

namespace pelmot {

HotKeyCenter& HotKeyCenter::shared()
{
    // Allocated once and never deleted, so no destructor reaches for the service while the
    // program's statics are torn down.
    static HotKeyCenter* center = new HotKeyCenter(platform::GlobalHotKeys::system());
    return *center;
}

HotKeyCenter::HotKeyCenter(platform::GlobalHotKeys& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

HotKeyCenter::~HotKeyCenter()
{
    for (const auto& [identifier, entry] : m_entries)
        m_service.remove(identifier);
    // The installed handler captures this object, so it has to be withdrawn before the object
    // goes.
    if (m_handlerInstalled)
        m_service.setHandler({});
}

void HotKeyCenter::installHandlerIfNeeded()
{
    if (m_handlerInstalled)
        return;
    m_handlerInstalled = true;
    // The service reports inside the key event's delivery; the action waits for the next turn.
    m_service.setHandler([this](quint32 identifier, bool released) {
        // With this object as the context, Qt drops reports still queued when it is destroyed.
        QMetaObject::invokeMethod(this, [this, identifier, released] { fire(identifier, released); },
                                  Qt::QueuedConnection);
    });
}

quint32 HotKeyCenter::takeIdentifier()
{
    // After the last identifier the count starts again at 1, past those still registered.
    while (m_entries.contains(m_nextID))
        m_nextID = m_nextID == std::numeric_limits<quint32>::max() ? 1 : m_nextID + 1;
    // The count moves on before the service has answered. Entries are added only after that, so
    // without this step one batch would get the same number for each of its bindings.
    const quint32 identifier = m_nextID;
    m_nextID = m_nextID == std::numeric_limits<quint32>::max() ? 1 : m_nextID + 1;
    return identifier;
}

bool HotKeyCenter::registerHotKey(quint32 keyCode, quint32 carbonModifiers, Group group, Action onPress,
                                  Action onRelease)
{
    return registerHotKeys(group, {Binding{keyCode, carbonModifiers, std::move(onPress), std::move(onRelease)}}).front();
}

std::vector<bool> HotKeyCenter::registerHotKeys(Group group, std::vector<Binding> bindings)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    installHandlerIfNeeded();
    std::vector<platform::GlobalHotKeys::Combination> combinations;
    for (const Binding& binding : bindings)
        combinations.push_back({takeIdentifier(), binding.keyCode, binding.carbonModifiers});
    // Answers are matched by position: granted[i] belongs to combinations[i] and bindings[i].
    const std::vector<bool> granted = m_service.add(combinations);
    for (std::size_t i = 0; i < bindings.size(); ++i)
        if (granted[i])
            m_entries.emplace(combinations[i].identifier,
                              Entry{group, std::move(bindings[i].onPress), std::move(bindings[i].onRelease)});
    return granted;
}

void HotKeyCenter::unregisterAll(Group group)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.group == group) {
            m_service.remove(it->first);
            // The iterator to an erased entry is invalid, so the loop goes on from the one erase
            // returns.
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void HotKeyCenter::fire(quint32 identifier, bool released)
{
    const auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return; // unregistered since the key event
    // Copied, so an action that unregisters its own group does not destroy itself while running.
    const Action action = released ? it->second.onRelease : it->second.onPress;
    if (!released)
        platform::CaptureTiming::step("hot key action runs");
    // A binding may leave out its release action, and calling an empty std::function throws.
    if (action)
        action();
}

} // namespace pelmot
