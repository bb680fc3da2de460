// ctest-labels: gui
#include "AnnotateEditor/BackgroundPanelModel.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Drives the background panel's model without a view and keeps a history of the settings it
// reports. Edits go in through update, setEnabled or chooseImage and come back through onChange,
// so the length of the history shows which actions count as edits. The callback holds the address
// of this object, which therefore must not be copied or moved.
struct Panel {
    BackgroundPanelModel model{BackgroundSettings{}};
    std::vector<BackgroundSettings> reported;
    Panel()
    {
        model.onChange = [this](const BackgroundSettings& settings) { reported.push_back(settings); };
    }
};

TEST(BackgroundPanelModelTest, AnEditThatChangesSomethingTurnsTheCardOnAndEveryEditIsReported)
{
    Panel panel;
    // Gradient 0 is already the fill of default settings, so the edit is reported but the card
    // stays off.
    panel.model.update([](BackgroundSettings& s) { s.fill = BackgroundFill::gradient(0); });
    ASSERT_EQ(panel.reported.size(), 1u);
    EXPECT_FALSE(panel.reported[0].isEnabled) << "the marked swatch changes nothing";
    panel.model.update([](BackgroundSettings& s) { s.fill = BackgroundFill::gradient(1); });
    EXPECT_TRUE(panel.model.settings().isEnabled);
    EXPECT_EQ(panel.model.settings().fill, BackgroundFill::gradient(1));

    panel.model.update([](BackgroundSettings& s) { s.padding = 120; });
    // Switching the card off keeps its padding and fill for when it is switched on again.
    panel.model.setEnabled(false);
    EXPECT_FALSE(panel.model.settings().isEnabled);
    panel.model.setEnabled(true);
    EXPECT_EQ(panel.model.settings().padding, 120);
    EXPECT_EQ(panel.model.settings().fill, BackgroundFill::gradient(1));
    // Three updates and two switches.
    EXPECT_EQ(panel.reported.size(), 5u);
}

TEST(BackgroundPanelModelTest, APictureIsANewFillEachTimeAndAFailedChoiceReportsNothing)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("card.png"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture));
    // A folder under a picture's name is no picture.
    const QString notPicture = folder.filePath(QStringLiteral("album.png"));
    ASSERT_TRUE(QDir().mkdir(notPicture));

    Panel panel;
    // Empty stands for a cancelled choice. The chooser captures this variable by reference, so
    // each assignment below changes its next answer.
    std::optional<QString> choice;
    panel.model.setPictureChooser([&] { return choice; });
    panel.model.chooseImage();
    choice = notPicture;
    panel.model.chooseImage();
    EXPECT_TRUE(panel.reported.empty());

    choice = picture;
    panel.model.chooseImage();
    panel.model.chooseImage();
    ASSERT_EQ(panel.reported.size(), 2u);
    EXPECT_TRUE(panel.reported[1].isEnabled);
    ASSERT_TRUE(panel.reported[0].fill.asImage() && panel.reported[1].fill.asImage());
    // The same file is loaded anew each time, and the resulting pictures compare as different.
    EXPECT_NE(*panel.reported[0].fill.asImage(), *panel.reported[1].fill.asImage());
}

} // namespace
