// ctest-labels: gui
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Shared/TabularDigits.h"
#include "Quillmark/Selection/AllInOneModel.h"

#include "support/CountingRecordingSession.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

// Runs TabularDigits over every font family installed on the machine, then checks that the
// recording time and the toolbar's size fields have fonts with digits of equal width.
TEST(TabularDigits, AFamilyWithDigitsOfManyWidthsIsReplacedAndOneWithEqualDigitsKept)
{
    int replaced = 0;
    for (const QString& family : QFontDatabase::families()) {
        QFont base(family);
        base.setPixelSize(13);
        const QFont chosen = TabularDigits::font(base);
        if (TabularDigits::hasTabularDigits(base)) {
            // A family that already qualifies must come back as the same font, not merely as
            // another one that qualifies.
            EXPECT_EQ(chosen, base) << family.toStdString();
            continue;
        }
        ++replaced;
        EXPECT_TRUE(TabularDigits::hasTabularDigits(chosen)) << family.toStdString();
        // Replacing the family must not change the text's size.
        EXPECT_EQ(chosen.pixelSize(), 13) << family.toStdString();
    }
    // Which families exist depends on the machine. If none needed replacing, the replacement
    // checks never ran, and a skip says so where a pass would not.
    if (replaced == 0)
        GTEST_SKIP() << "every installed family already has digits of one width";
}

TEST(TabularDigits, TheRecordingTimeAndTheSizeFieldsUseThem)
{
    CountingRecordingSession session(false);
    RecorderControlsView controls(session);
    const auto* time = controls.findChild<QLabel*>(QStringLiteral("RecordedTime"));
    ASSERT_TRUE(time);
    EXPECT_TRUE(TabularDigits::hasTabularDigits(time->font()));

    AllInOneModel model;
    RecordToolbar toolbar(model, nullptr, [] { return platform::AudioInputs(); });
    toolbar.show();
    for (const char* name : {"width", "height"}) {
        const auto* field = toolbar.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        EXPECT_TRUE(TabularDigits::hasTabularDigits(field->font())) << name;
    }
}
