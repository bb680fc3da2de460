// ctest-labels: unit
#include "Quillmark/Shared/ShortcutStore.h"

#include "Platform/Defaults.h"
#include "Quillmark/Shared/HotKeyCoding.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using platform::Defaults;

namespace {

// Pins down how the shortcut store reads, changes and saves its command-to-key map inside a
// `Defaults` JSON file. Each test either seeds raw bytes under `ShortcutStore::defaultsKey` or
// leaves it empty, builds a store on that `Defaults`, then compares the effective map with
// `defaultTable` and the saved JSON with what `stored()` parses back. In the saved map an absent
// member means the default applies, while null means the shortcut was removed. Seeding has to come
// before the store is built, since the store under test starts from those bytes.
constexpr quint32 optionShift = 2560;

// Eleven commands share one modifier value and have distinct key codes, so no two defaults
// collide. The tests' counts follow from this size: 24 configurable commands less 11 defaults
// leaves 13 nulls in a saved map.
const std::map<AppCommand, HotKey> defaultTable = {
    {AppCommand::allInOne, {23, optionShift}},        {AppCommand::captureArea, {21, optionShift}},
    {AppCommand::capturePreviousArea, {22, optionShift}}, {AppCommand::captureFullscreen, {20, optionShift}},
    {AppCommand::captureWindow, {13, optionShift}},   {AppCommand::selfTimer, {17, optionShift}},
    {AppCommand::scrollingCapture, {1, optionShift}}, {AppCommand::captureText, {31, optionShift}},
    {AppCommand::recordScreen, {15, optionShift}},    {AppCommand::recordGIF, {5, optionShift}},
    {AppCommand::openHistory, {4, optionShift}},
};

class ShortcutStoreTest : public ::testing::Test {
protected:
    // Stores bytes, not a QString: the same JSON saved as text counts as unreadable.
    void store(const QByteArray& json) { defaults.set(ShortcutStore::defaultsKey, json); }
    // A missing value becomes empty bytes, and bytes that do not parse become a
    // default-constructed Json, so callers get a value to inspect in either case.
    coding::Json stored() const
    {
        return coding::parse(defaults.data(ShortcutStore::defaultsKey).value_or(QByteArray())).value_or(coding::Json());
    }
    // Whether the member `key` of the stored map is present and null.
    bool storedAsNull(const char* key) const
    {
        // Kept in a variable: the member points into the document, which must outlive it.
        const coding::Json document = stored();
        const coding::Json* member = coding::member(document, key);
        // An absent member gives false here, which keeps "removed by the user" apart from "never
        // saved".
        return member && member->is_null();
    }
    QStringList keptAside() const
    {
        // Unreadable values are set aside next to the defaults file, so it is enough to list the
        // temporary folder that holds it.
        return QDir(folder.path()).entryList({QStringLiteral("QuillmarkShortcuts.unreadable-*")}, QDir::Files);
    }

    // Declared before `defaults`, whose path it supplies; destruction runs in reverse, so the
    // folder is deleted last.
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
};

} // namespace

TEST_F(ShortcutStoreTest, WithoutAStoredValueTheElevenDefaultsApplyAndNothingIsWritten)
{
    ShortcutStore shortcuts(defaults);
    EXPECT_EQ(shortcuts.hotKeys(), defaultTable);
    EXPECT_FALSE(shortcuts.hotKey(AppCommand::captureAreaCopy));
    EXPECT_FALSE(shortcuts.hotKey(AppCommand::openSettings));
    // Applying defaults is a read: the key must stay absent until something is set.
    EXPECT_FALSE(defaults.contains(ShortcutStore::defaultsKey));
}

TEST_F(ShortcutStoreTest, StoredMembersReplaceDefaultsAndNullRemovesThem)
{
    // Covers four kinds of member: null for a default, a key for a command without one, an unknown
    // name, and a command outside the configurable ones. The unknown name is skipped and does not
    // make the whole value unreadable.
    store(R"({"capture-area": null, "pin": {"keyCode": 35, "carbonModifiers": 768},
              "no-such-command": {"keyCode": 1, "carbonModifiers": 0},
              "open-settings": {"keyCode": 43, "carbonModifiers": 256}})");
    ShortcutStore shortcuts(defaults);

    // 11 defaults, less one nulled, plus two added: 12 entries.
    std::map<AppCommand, HotKey> expected = defaultTable;
    expected.erase(AppCommand::captureArea);
    expected[AppCommand::pinFromFile] = {35, 768};
    expected[AppCommand::openSettings] = {43, 256};
    EXPECT_EQ(shortcuts.hotKeys(), expected);
    // 768 is 256 + 512, shown as Super and Shift. The 12 characters compared are exactly that
    // prefix; the name of the key itself is left out.
    EXPECT_EQ(shortcuts.hotKey(AppCommand::pinFromFile)->displayString().left(12), QStringLiteral("Super+Shift+"));

    // A command that cannot have a shortcut is read but never written back.
    shortcuts.set(HotKey{7, 4096}, AppCommand::captureAreaCopy);
    EXPECT_FALSE(stored().contains("open-settings"));
    EXPECT_FALSE(stored().contains("no-such-command"));
}

TEST_F(ShortcutStoreTest, OneUnreadableMemberDiscardsTheStoredValueButKeepsItsBytes)
{
    // In order: a member lacking its modifiers, a number where an object belongs, truncated JSON,
    // and an array at the top level. The first three also carry a valid null for `capture-area`;
    // getting the full default table back shows that good members are not salvaged from a bad
    // value.
    const QByteArray unreadable[] = {
        R"({"capture-area": null, "all-in-one": {"keyCode": 3}})",
        R"({"capture-area": null, "all-in-one": 5})",
        R"({"capture-area": null,)",
        R"([{"keyCode": 21, "carbonModifiers": 2560}])",
    };
    for (const QByteArray& bytes : unreadable) {
        // A fresh folder for each input, so that exactly one set-aside file can be expected every
        // time.
        QTemporaryDir dir;
        Defaults own(dir.filePath(QStringLiteral("defaults.json")));
        own.set(ShortcutStore::defaultsKey, bytes);
        ShortcutStore shortcuts(own);
        EXPECT_EQ(shortcuts.hotKeys(), defaultTable) << bytes.constData();
        EXPECT_EQ(own.data(ShortcutStore::defaultsKey), bytes) << "untouched until the next save";

        // The first save is what moves the old bytes aside, before the key gets its new value.
        shortcuts.set(std::nullopt, AppCommand::recordGIF);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("QuillmarkShortcuts.unreadable-*")});
        // An assertion rather than an expectation, because `aside[0]` is read next.
        ASSERT_EQ(aside.size(), 1) << bytes.constData();
        QFile kept(dir.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        // Neither the group nor other users may read the copy.
        EXPECT_EQ(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_TRUE(coding::parse(*own.data(ShortcutStore::defaultsKey)).value_or(coding::Json()).is_object());
    }
}

TEST_F(ShortcutStoreTest, AStoredTextIsUnreadableToo)
{
    defaults.set(ShortcutStore::defaultsKey, QStringLiteral(R"({"capture-area": null})"));
    ShortcutStore shortcuts(defaults);
    EXPECT_EQ(shortcuts.hotKeys(), defaultTable);
    // The map already equals the defaults, yet this still saves, and that save sets the old text
    // aside. The second call finds a readable value and keeps nothing more.
    shortcuts.restoreDefaults();
    EXPECT_EQ(keptAside().size(), 1);
    shortcuts.restoreDefaults();
    EXPECT_EQ(keptAside().size(), 1) << "kept once";
}

TEST_F(ShortcutStoreTest, SetMovesTheCombinationOffItsPreviousCommand)
{
    ShortcutStore shortcuts(defaults);
    QSignalSpy changed(&shortcuts, &ShortcutStore::hotKeysChanged);
    // Key 23 with these modifiers belongs to `allInOne` by default. One call both clears that
    // command and binds the new one, and listeners hear a single signal for the pair.
    shortcuts.set(HotKey{23, optionShift}, AppCommand::captureFullscreen);

    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(shortcuts.hotKey(AppCommand::allInOne));
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureFullscreen), (HotKey{23, optionShift}));
    const coding::Json object = stored();
    // A save writes every configurable command, with null for those that have no shortcut, not
    // just the changed ones.
    EXPECT_EQ(object.size(), 24u);
    EXPECT_TRUE(storedAsNull("all-in-one"));
    EXPECT_EQ(coding::decodeHotKey(object.at("capture-fullscreen")), (HotKey{23, optionShift}));

    // Same key with other modifiers is another combination.
    shortcuts.set(HotKey{23, 512}, AppCommand::selfTimer);
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureFullscreen), (HotKey{23, optionShift}));

    shortcuts.set(HotKey{23, 512}, AppCommand::selfTimer);
    EXPECT_EQ(changed.count(), 2) << "no signal without a change";
}

TEST_F(ShortcutStoreTest, AClearedDefaultStaysClearedAfterARestart)
{
    {
        ShortcutStore shortcuts(defaults);
        shortcuts.set(std::nullopt, AppCommand::openHistory);
        EXPECT_TRUE(storedAsNull("open-history"));
    }
    // `defaults` is still alive here, so the cleared shortcut must have reached the disk when it
    // was set, not when the object is destroyed.
    Defaults reopened(defaults.filePath());
    ShortcutStore shortcuts(reopened);
    EXPECT_FALSE(shortcuts.hotKey(AppCommand::openHistory));
    EXPECT_EQ(shortcuts.hotKeys().size(), 10u);
}

TEST_F(ShortcutStoreTest, RestoreDefaultsWritesAllTwentyFourMembers)
{
    store(R"({"capture-area": null, "pin": {"keyCode": 35, "carbonModifiers": 768},
              "open-settings": {"keyCode": 43, "carbonModifiers": 256}})");
    ShortcutStore shortcuts(defaults);
    // Takes key 23 from `allInOne`, so restoring has to repair two commands as well as drop the
    // one for `pin`.
    shortcuts.set(HotKey{23, optionShift}, AppCommand::captureFullscreen);
    shortcuts.restoreDefaults();

    std::map<AppCommand, HotKey> expected = defaultTable;
    expected[AppCommand::openSettings] = {43, 256}; // outside the configurable commands, left alone
    EXPECT_EQ(shortcuts.hotKeys(), expected);
    const coding::Json object = stored();
    EXPECT_EQ(object.size(), 24u);
    int nulls = 0;
    for (AppCommand command : AppCommands::configurable()) {
        // `at` throws for a missing name, so each configurable command must have a member, even if
        // it is null.
        const coding::Json& member = object.at(coding::toStd(AppCommands::rawValue(command)));
        if (member.is_null())
            ++nulls;
        else
            EXPECT_EQ(coding::decodeHotKey(member), defaultTable.at(command)) << AppCommands::rawValue(command).toStdString();
    }
    EXPECT_EQ(nulls, 13);
    EXPECT_TRUE(coding::parse(*defaults.data(ShortcutStore::defaultsKey)));
    EXPECT_FALSE(defaults.data(ShortcutStore::defaultsKey)->contains('\n')) << "written compactly";
}

TEST_F(ShortcutStoreTest, WithoutADesktopServiceEveryShortcutIsAConflict)
{
    ShortcutStore shortcuts(defaults);
    QSignalSpy conflictsChanged(&shortcuts, &ShortcutStore::conflictsChanged);
    QSignalSpy recordingChanged(&shortcuts, &ShortcutStore::isRecordingChanged);
    shortcuts.registerHotKeys();
    // Conflicts count bound commands only: the 11 defaults, not all 24.
    EXPECT_EQ(shortcuts.conflicts().size(), 11u);
    shortcuts.registerHotKeys();
    // The second registration finds the same conflicts and stays silent.
    EXPECT_EQ(conflictsChanged.count(), 1);

    shortcuts.setIsRecording(true);
    shortcuts.setIsRecording(true);
    EXPECT_TRUE(shortcuts.isRecording());
    shortcuts.setIsRecording(false);
    // Three calls but two changes: repeating true emits nothing.
    EXPECT_EQ(recordingChanged.count(), 2);
}
