// ctest-labels: gui
#include "AnnotateEditor/BackgroundPanelView.h"

#include "AnnotateEditor/BackgroundPanelModel.h"

#include <QCheckBox>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// The panel over a model whose padding lies between two slider steps; sliders in the panel's
// order: padding, corner radius, shadow, inset.
struct Panel {
    // Declared before the view, which holds its address: the model is built first and destroyed
    // last.
    BackgroundPanelModel model{[] {
        BackgroundSettings settings;
        settings.padding = 40.004;
        return settings;
    }()};
    BackgroundPanelView view{&model};
    int reports = 0;
    Panel()
    {
        // Attached once the view is built, so the count covers what happens from here on,
        // including showing it.
        model.onChange = [this](const BackgroundSettings&) { ++reports; };
        view.resize(320, 420);
        view.show();
    }
    // Relies on the order in which the view creates its sliders. A row that does not exist gives
    // null, which the assertion on row 3 catches before the rows are used.
    QSlider* slider(int row) const { return view.findChildren<QSlider*>().value(row); }
};

TEST(BackgroundPanelViewTest, EveryWayOfMovingASliderChangesTheCardAndShowingChangesNothing)
{
    Panel panel;
    ASSERT_TRUE(panel.slider(3));
    // Sliders count in hundredths: 40.004 shows as 4000.
    EXPECT_EQ(panel.slider(0)->value(), 4000);
    EXPECT_EQ(panel.reports, 0) << "showing the model wrote nothing back";

    QSlider* padding = panel.slider(0);
    padding->setFocus();
    QTest::keyClick(padding, Qt::Key_Right);
    EXPECT_EQ(panel.reports, 1);
    // The step starts from the shown 4000, not from the stored 40.004, so the result is 41 and not
    // 41.004.
    EXPECT_DOUBLE_EQ(panel.model.settings().padding, 41) << "an arrow key moves a whole point from where it shows";
    EXPECT_TRUE(panel.model.settings().isEnabled);

    // An arrow key and a click in the groove, right of the handle, move each slider by amounts the
    // card shows.
    const struct {
        int row;
        double BackgroundSettings::*field;
        double step;
        double page;
    } steps[] = {
        {0, &BackgroundSettings::padding, 1, 10},
        {1, &BackgroundSettings::cornerRadius, 1, 5},
        {2, &BackgroundSettings::shadow, 0.05, 0.2},
        {3, &BackgroundSettings::inset, 1, 5},
    };
    for (const auto& c : steps) {
        QSlider* slider = panel.slider(c.row);
        const double start = panel.model.settings().*c.field;
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_NEAR(panel.model.settings().*c.field, start + c.step, 1e-9) << c.row;
        // Three pixels from the right end is groove beyond the handle, so the click moves by a
        // page. It adds to the key press before it: padding goes from 41 to 42 and then to 52.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 3, slider->height() / 2));
        EXPECT_NEAR(panel.model.settings().*c.field, start + c.step + c.page, 1e-9) << c.row;
    }

    const int before = panel.reports;
    panel.model.update([](BackgroundSettings& s) { s.inset = 12.5; });
    EXPECT_EQ(panel.slider(3)->value(), 1250) << "the slider follows the model";
    // The single new report comes from the update itself; a second would mean the slider had
    // written its value back.
    EXPECT_EQ(panel.reports, before + 1) << "and does not report the value back";
    EXPECT_TRUE(panel.view.findChild<QCheckBox*>()->isChecked());
}

} // namespace
