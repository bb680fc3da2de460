// ctest-labels: unit
#include "Platform/Defaults.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using platform::Defaults;

namespace {

// Checks how a settings store reads, changes and saves a record kept under one key of a defaults
// file. Each test gets its own temporary directory, so no record exists until the test or the
// store writes one. The store is built over m_defaults, and stored() reads the raw bytes back from
// that same object for comparison with the encoded value. Assigning an equal value saves without
// signals, while modify() signals without comparing.
class SettingsStoreTest : public ::testing::Test {
protected:
    QByteArray stored() const { return m_defaults.data(key).value_or(QByteArray()); }

    const QString key = QString::fromLatin1(CaptureSettings::defaultsKey);
    QTemporaryDir m_dir;
    // Declared after m_dir because members are built in order and the path needs the directory.
    Defaults m_defaults{m_dir.filePath("defaults.json")};
};

TEST_F(SettingsStoreTest, StartsFromTheStoredRecordWithoutWriting)
{
    SettingsStore empty(m_defaults);
    EXPECT_EQ(empty.value(), CaptureSettings(CaptureSettings::defaultSaveFolder()));
    EXPECT_FALSE(m_defaults.contains(key));

    m_defaults.set(key, QByteArray(R"({"gifFPS": 24})"));
    SettingsStore loaded(m_defaults);
    EXPECT_EQ(loaded.value().gifFPS, 24);
}

TEST_F(SettingsStoreTest, EqualAssignmentSavesWithoutNotifying)
{
    SettingsStore store(m_defaults);
    QSignalSpy before(&store, &SettingsStore::valueAboutToChange);
    QSignalSpy after(&store, &SettingsStore::valueChanged);

    store.setValue(store.value());
    EXPECT_EQ(stored(), store.value().encode()) << "saved all the same";
    EXPECT_EQ(before.count() + after.count(), 0);

    store.reset();
    EXPECT_EQ(before.count() + after.count(), 0) << "already the defaults";
}

TEST_F(SettingsStoreTest, RealChangeNotifiesOnceAroundTheSave)
{
    SettingsStore store(m_defaults);
    QSignalSpy after(&store, &SettingsStore::valueChanged);
    std::optional<bool> sawOldValue;
    // Evaluated inside the signal: true only while the store still returns the old value and the
    // key is absent. It stays empty if the signal never comes.
    QObject::connect(&store, &SettingsStore::valueAboutToChange, &store,
            [&] { sawOldValue = store.value().playSounds && !m_defaults.contains(key); });

    CaptureSettings changed = store.value();
    changed.playSounds = false;
    store.setValue(changed);
    EXPECT_EQ(after.count(), 1);
    EXPECT_EQ(sawOldValue, true) << "told before the new record is stored and saved";
    EXPECT_EQ(CaptureSettings::load(m_defaults), changed);

    store.reset();
    EXPECT_EQ(after.count(), 2);
    EXPECT_TRUE(CaptureSettings::load(m_defaults).playSounds);
}

TEST_F(SettingsStoreTest, InPlaceChangeAlwaysNotifiesAndSaves)
{
    SettingsStore store(m_defaults);
    QSignalSpy after(&store, &SettingsStore::valueChanged);

    store.modify([](CaptureSettings& s) { s.afterScreenshot.pin = false; });
    EXPECT_EQ(after.count(), 1) << "no equality check on this path";
    EXPECT_EQ(stored(), store.value().encode());

    // Two advances leave the counter at 3 and take the signal count from 1 to 3.
    store.modify([](CaptureSettings& s) { s.fileNameTemplate.advanceCounter(); });
    store.modify([](CaptureSettings& s) { s.fileNameTemplate.advanceCounter(); });
    EXPECT_EQ(after.count(), 3);
    EXPECT_EQ(CaptureSettings::load(m_defaults).fileNameTemplate.nextCounter, 3) << "the last write is stored";
}

} // namespace
