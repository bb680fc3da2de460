// ctest-labels: gui
#include "Quillmark/Selection/ColorHelpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace pelmot;

// The cases fit text read as one six-digit number after spaces, tabs and at most one # are
// dropped: the sign in +FFFFF takes a digit's place and leaves 0x0FFFFF, while -00001 is negative
// and refused.
TEST(ColorHelpers, HexTextsAsTheSettingsStoreThem)
{
    const QColor orange(0xFF, 0x80, 0x00);
    const struct {
        const char* text;
        std::optional<QColor> color;
    } cases[] = {
        {"#FF8000", orange},          {"ff8000", orange},           {" \t#ff8000 ", orange},
        {"#FFF", std::nullopt},       {"#FF800000", std::nullopt},  {"##FF8000", std::nullopt},
        {"GG0000", std::nullopt},     {"", std::nullopt},           {"+FFFFF", QColor(0x0F, 0xFF, 0xFF)},
        {"-00000", QColor(0, 0, 0)},  {"-00001", std::nullopt},     {"#FF8000\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorHelpers::colorFromHex(QString::fromLatin1(c.text)), c.color) << c.text;

    EXPECT_EQ(ColorHelpers::hexString(*ColorHelpers::colorFromHex(QStringLiteral("#0a0B0c"))), QStringLiteral("#0A0B0C"));
    // 0.999 * 255 is 254.7, which is cut to 254, or FE. QColor keeps 16 bits a channel, so red()
    // would give FF here.
    EXPECT_EQ(ColorHelpers::hexString(QColor::fromRgbF(0.999f, 0, 1)), QStringLiteral("#FE00FF")) << "cut, not rounded";
    // Because channels are cut, one landing just under a whole number would come back one too low,
    // so every byte value is tried.
    for (int value = 0; value < 256; ++value) {
        const QString text = QStringLiteral("#%1%1%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
        EXPECT_EQ(ColorHelpers::hexString(*ColorHelpers::colorFromHex(text)), text);
    }
}

TEST(ColorHelpers, TintKeepsTheShape)
{
    QPixmap shape(4, 4);
    shape.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is read.
        QPainter painter(&shape);
        painter.fillRect(0, 0, 2, 4, QColor(0, 0, 0, 128));
    }
    const QImage tinted = ColorHelpers::tinted(shape, Qt::red).toImage();
    EXPECT_EQ(tinted.pixelColor(0, 0).red(), 255);
    EXPECT_NEAR(tinted.pixelColor(0, 0).alpha(), 128, 1);
    EXPECT_EQ(tinted.pixelColor(3, 3).alpha(), 0);
}
