// ctest-labels: gui
#include "Localization/L10n.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/AllInOneToolbar.h"
#include "Quillmark/Selection/SelectionSizeFields.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace pelmot;

// Drives the all-in-one toolbar as a user would: text goes into the size fields, keys and clicks
// go to real widgets, and the outcome is read from the callbacks of the model. The number parser
// is checked by itself first. The model then carries data both ways, since a new rectangle fills
// the fields, while Return in a field sends a size to the resize callback. The last test measures
// the button labels in each language.
TEST(AllInOneToolbar, ReadsOnlyWholeFiniteNumbers)
{
    // "0x1p4" is a hexadecimal float, 1 × 2^4 = 16. "9223372036854775808" is 2^63, one past the
    // largest signed 64-bit integer, and is refused although a double can hold it; "1e400" is
    // beyond a double.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"640", 640},         {"640.7", 640.7},   {"+5", 5},          {"-3", -3},         {"1e3", 1000},
        {"0x1p4", 16},        {"", std::nullopt}, {" 640", std::nullopt}, {"640 ", std::nullopt},
        {"640px", std::nullopt}, {"1,5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1e400", std::nullopt}, {"9223372036854775808", std::nullopt}, {"abc", std::nullopt},
        {"--1", std::nullopt}, {"６４０", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionSizeFields::readNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(AllInOneToolbar, FieldsFollowTheRectangleAndReturnResizes)
{
    AllInOneModel model;
    std::vector<Size> resized;
    model.resize = [&](Size size) { resized.push_back(size); };
    std::vector<AllInOneAction> performed;
    model.perform = [&](AllInOneAction action) { performed.push_back(action); };
    AllInOneToolbar toolbar(model);
    toolbar.show();
    EXPECT_EQ(toolbar.widthField()->text(), QStringLiteral("0")) << "no selection yet";

    // The fields cut the fraction off and do not round: 300.9 shows as 300, where rounding would
    // give 301.
    model.setRect(Rect(10, 10, 300.9, 199.5));
    EXPECT_EQ(toolbar.widthField()->text(), QStringLiteral("300"));
    EXPECT_EQ(toolbar.heightField()->text(), QStringLiteral("199"));

    // Typed fractions are kept, and Return in either field submits both, so one resize carries
    // 640.7 × 480.
    toolbar.widthField()->setText(QStringLiteral("640.7"));
    toolbar.heightField()->setText(QStringLiteral("480"));
    QTest::keyClick(toolbar.heightField(), Qt::Key_Return);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0], (Size{640.7, 480}));

    // The resize callback here only records, so the model still holds 300.9 × 199.5. That is what
    // the refused text falls back to, and the 480 left in the height field goes as well.
    toolbar.widthField()->setText(QStringLiteral("12 px"));
    QTest::keyClick(toolbar.widthField(), Qt::Key_Return);
    EXPECT_EQ(resized.size(), 1u);
    EXPECT_EQ(toolbar.widthField()->text(), QStringLiteral("300")) << "both fields revert";
    EXPECT_EQ(toolbar.heightField()->text(), QStringLiteral("199"));

    // Text typed but not submitted must survive a repeated rectangle and give way to a changed
    // one.
    toolbar.widthField()->setText(QStringLiteral("2"));
    model.setRect(Rect(10, 10, 300.9, 199.5));
    EXPECT_EQ(toolbar.widthField()->text(), QStringLiteral("2")) << "an equal rectangle rewrites nothing";
    model.setRect(Rect(10, 10, 320, 199.5));
    EXPECT_EQ(toolbar.widthField()->text(), QStringLiteral("320"));

    auto* timer = toolbar.findChild<QToolButton*>(QStringLiteral("Timer"));
    ASSERT_NE(timer, nullptr);
    // The point (2, 38) lies in the bottom left corner, away from the icon and label.
    QTest::mouseClick(timer, Qt::LeftButton, {}, QPoint(2, 38));
    EXPECT_EQ(performed, std::vector{AllInOneAction::timer}) << "the whole 58 × 40 frame presses it";
    auto* ocr = toolbar.findChild<QToolButton*>(QStringLiteral("OCR"));
    ASSERT_NE(ocr, nullptr);
    EXPECT_EQ(ocr->text(), QStringLiteral("OCR"));
    EXPECT_EQ(ocr->size(), QSize(58, 40));
}

TEST(AllInOneToolbar, EveryButtonShowsItsWholeLabelInBothLanguages)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        L10n::setLanguage(language);
        AllInOneModel model;
        AllInOneToolbar toolbar(model);
        toolbar.show();
        for (const QToolButton* button : toolbar.findChildren<QToolButton*>()) {
            if (button->text().isEmpty())
                continue;
            // Leaves four pixels of the button's width free, so a label that just touches the
            // edges fails.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4)
                << button->text().toStdString();
        }
    }
    // The language is shared by the whole process, so it is put back for the tests that follow.
    L10n::setLanguage(AppLanguage::en);
}
