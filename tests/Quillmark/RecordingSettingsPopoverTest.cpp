// ctest-labels: gui
#include "Platform/Defaults.h"
#include "Quillmark/Recording/RecordingSettingsPopover.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/EnglishTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks the recording settings popover against a real settings store whose defaults file lies in
// a temporary directory. The tests find controls by object name, operate them or change the store
// behind them, and then compare the store, the defaults and the controls with each other. The
// members are built in declaration order and destroyed in reverse, so each must stay below the one
// it is made from.
class RecordingSettingsPopoverTest : public ::testing::Test {
protected:
    template <typename T>
    T* control(const char* name)
    {
        // The name alone is not enough: a child with this name that is not a T is not found
        // either.
        T* found = popover.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Picks the entry titled `title`, as a user does.
    void choose(const char* name, const QString& title)
    {
        QComboBox* combo = control<QComboBox>(name);
        const int index = combo->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        combo->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so it is emitted by hand once the new index is in place.
        emit combo->activated(index);
    }

    CaptureSettings saved() { return CaptureSettings::load(defaults); }

    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SettingsStore store{defaults};
    RecordingSettingsPopover popover{store};
};

TEST_F(RecordingSettingsPopoverTest, ShowsTheDefaultsOnEachPage)
{
    EXPECT_EQ(popover.pageSelector()->count(), 3);
    EXPECT_EQ(popover.pageSelector()->tabText(2), QStringLiteral("GIF"));
    EXPECT_TRUE(control<QCheckBox>("showRecordingControls")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("dimScreenWhileRecording")->isChecked());
    EXPECT_EQ(control<QComboBox>("videoFPS")->currentText(), QStringLiteral("30"));
    EXPECT_EQ(control<QComboBox>("videoCodec")->currentText(), QStringLiteral("H.264"));
    EXPECT_EQ(control<QComboBox>("maxVideoResolution")->currentText(), QStringLiteral("Original"));
    EXPECT_FALSE(control<QCheckBox>("monoAudio")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("afterRecording.openEditor")->isChecked());
    EXPECT_EQ(control<QComboBox>("gifFPS")->currentText(), QStringLiteral("15"));
    EXPECT_EQ(control<QComboBox>("gifMaxWidth")->currentText(), QStringLiteral("Medium (960)"));
}

TEST_F(RecordingSettingsPopoverTest, EachControlSavesOnlyItsOwnFieldAtOnce)
{
    // The copy is changed in step with the controls and compared as a whole, so a control that
    // also wrote some other field would show up.
    CaptureSettings expected = store.value();
    control<QCheckBox>("rememberLastRecordingArea")->click();
    expected.rememberLastRecordingArea = false;
    control<QCheckBox>("afterRecording.openEditor")->click();
    expected.afterRecording.openEditor = true;
    choose("videoFPS", QStringLiteral("60"));
    expected.videoFPS = 60;
    choose("videoCodec", QStringLiteral("HEVC (H.265)"));
    expected.videoCodec = VideoCodec::hevc;
    choose("maxVideoResolution", QStringLiteral("1080p"));
    // The entry titled 1080p is stored as 1920, not as 1080.
    expected.maxVideoResolution = 1920;
    choose("gifMaxWidth", QStringLiteral("Original"));
    expected.gifMaxWidth = 10000;
    EXPECT_EQ(store.value(), expected) << "the screenshot's remembered selection and the other actions stay";
    EXPECT_EQ(saved(), expected) << "nothing waits for the popover to close";

    choose("maxVideoResolution", QStringLiteral("Original"));
    EXPECT_EQ(store.value().maxVideoResolution, 0) << "unlike the GIF size's Original";
}

TEST_F(RecordingSettingsPopoverTest, FollowsOtherEditorsAndLeavesUnknownValuesAlone)
{
    // The change bypasses the popover, which is already built and has to pick it up from the
    // store.
    store.modify([](CaptureSettings& s) {
        s.videoFPS = 25;
        s.showCountdown = false;
    });
    EXPECT_EQ(control<QComboBox>("videoFPS")->currentIndex(), -1) << "no entry stands for 25";
    // Showing no entry must not be written back as a choice: the 25 stays.
    EXPECT_EQ(store.value().videoFPS, 25);
    EXPECT_FALSE(control<QCheckBox>("showCountdown")->isChecked());
}

} // namespace
