// ctest-labels: unit
#include "Quillmark/Shared/HotKeyCenter.h"

#include "Platform/GlobalHotKeys.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace pelmot;
using Group = HotKeyCenter::Group;

namespace {
// Accepts every combination but those listed as taken, and reports key events on demand.
class FakeGlobalHotKeys : public platform::GlobalHotKeys {
public:
    // Answers with one flag per combination, in the order asked, because the caller matches
    // answers to its bindings by position. A refusal does not stop the loop, so later combinations
    // still get their chance.
    std::vector<bool> add(std::span<const Combination> combinations) override
    {
        batches.push_back(combinations.size());
        std::vector<bool> granted;
        for (const Combination& combination : combinations) {
            // Noted before the check, so refused identifiers show up here as well, while `held`
            // keeps just the granted ones.
            attempts.push_back(combination.identifier);
            // Only the key code decides; a taken key is refused whatever its modifiers.
            const bool free = !taken.contains(combination.keyCode);
            if (free)
                held[combination.identifier] = {combination.keyCode, combination.carbonModifiers};
            granted.push_back(free);
        }
        return granted;
    }
    void remove(quint32 identifier) override { held.erase(identifier); }
    void setHandler(std::function<void(quint32, bool)> h) override { handler = std::move(h); }

    // Calls the handler directly, so whatever the center does inside it has happened when this
    // returns. The identifier is not checked against `held`, which lets a test report refused,
    // removed or unknown ones. A center must have set the handler first, since calling an empty
    // std::function throws.
    void report(quint32 identifier, bool released) { handler(identifier, released); }

    // Key codes, not identifiers.
    std::set<quint32> taken;
    std::vector<quint32> attempts;
    std::vector<std::size_t> batches; // the number of combinations of each request
    // Identifier to key code and modifiers, for registrations granted and not yet removed.
    std::map<quint32, std::pair<quint32, quint32>> held;
    std::function<void(quint32, bool)> handler;
};

// Runs the actions the center has put off; until this is called, a reported press has no visible
// effect.
void drainEvents() { QCoreApplication::processEvents(); }
} // namespace

TEST(HotKeyCenter, ARefusedRegistrationStoresNothingButUsesUpItsIdentifier)
{
    FakeGlobalHotKeys service;
    service.taken = {21};
    HotKeyCenter center(service);
    EXPECT_TRUE(center.registerHotKey(23, 2560, Group::shortcuts, [] {}));
    EXPECT_FALSE(center.registerHotKey(21, 2560, Group::shortcuts, [] {}));
    EXPECT_TRUE(center.registerHotKey(20, 2560, Group::shortcuts, [] {}));
    // Identifiers count up from 1 in order of registration: key 23 got 1, the refused key 21 used
    // up 2, and key 20 got 3 instead of reusing 2.
    EXPECT_EQ(service.attempts, (std::vector<quint32>{1, 2, 3}));
    EXPECT_EQ(service.held.size(), 2u);
    EXPECT_FALSE(service.held.contains(2));
}

TEST(HotKeyCenter, BindingsRegisteredTogetherAreOneRequestAnsweredInOrder)
{
    FakeGlobalHotKeys service;
    service.taken = {36};
    HotKeyCenter center(service);
    std::vector<quint32> pressed;
    const auto binding = [&](quint32 key) {
        return HotKeyCenter::Binding{.keyCode = key, .carbonModifiers = 0, .onPress = [&pressed, key] { pressed.push_back(key); }};
    };
    EXPECT_EQ(center.registerHotKeys(Group::overlay, {binding(53), binding(36), binding(49)}),
              (std::vector<bool>{true, false, true}));
    // One batch of three, where separate registrations would have left three batches of one.
    EXPECT_EQ(service.batches, std::vector<std::size_t>{3});
    EXPECT_EQ(service.attempts, (std::vector<quint32>{1, 2, 3}));
    // Identifier 2 belongs to the refused key 36. Reporting it anyway shows that the center kept
    // no action for it.
    for (const quint32 identifier : {1, 2, 3})
        service.report(identifier, false);
    drainEvents();
    EXPECT_EQ(pressed, (std::vector<quint32>{53, 49})) << "each action on its own key, none on the refused one";
}

TEST(HotKeyCenter, ActionsRunOnALaterTurnAndOnlyWhileRegistered)
{
    FakeGlobalHotKeys service;
    HotKeyCenter center(service);
    int shortcutPresses = 0, overlayPresses = 0, overlayReleases = 0;
    center.registerHotKey(21, 2560, Group::shortcuts, [&] { ++shortcutPresses; });
    center.registerHotKey(53, 0, Group::overlay, [&] { ++overlayPresses; }, [&] { ++overlayReleases; });

    // Identifier 1 is the shortcut on key 21 and 2 the overlay's key 53, by order of registration.
    service.report(1, false);
    EXPECT_EQ(shortcutPresses, 0) << "never inside the key event's delivery";
    drainEvents();
    EXPECT_EQ(shortcutPresses, 1);

    service.report(1, true); // no release action: nothing happens
    service.report(2, false);
    service.report(2, true);
    drainEvents();
    EXPECT_EQ(shortcutPresses, 1);
    EXPECT_EQ(overlayPresses, 1);
    EXPECT_EQ(overlayReleases, 1);

    // A press already reported when its group goes away does nothing.
    service.report(1, false);
    // The press is already queued here, so the center has to look the registration up when the
    // action runs, not just when the key is reported.
    center.unregisterAll(Group::shortcuts);
    drainEvents();
    EXPECT_EQ(shortcutPresses, 1);
    EXPECT_EQ(service.held.size(), 1u) << "the overlay's key stays";

    service.report(2, false);
    service.report(99, false); // never registered
    drainEvents();
    EXPECT_EQ(overlayPresses, 2);
}

TEST(HotKeyCenter, AnActionMayUnregisterItsOwnGroup)
{
    FakeGlobalHotKeys service;
    HotKeyCenter center(service);
    int presses = 0;
    center.registerHotKey(53, 0, Group::overlay, [&] {
        ++presses;
        // The registration goes away while its own action is still running, so the center must
        // cope with its table changing during the call.
        center.unregisterAll(Group::overlay);
    });
    // Both presses are queued before either runs. The first one unregisters the group, so the
    // second finds nothing and the count stays at 1.
    service.report(1, false);
    service.report(1, false);
    drainEvents();
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(service.held.empty());
}
