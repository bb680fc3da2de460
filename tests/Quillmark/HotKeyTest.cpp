// ctest-labels: unit
#include "Quillmark/Shared/HotKey.h"
#include "Quillmark/Shared/HotKeyCoding.h"
#include "Quillmark/Shared/KeyNames.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {
// The parse result is dereferenced unchecked, so the text must be valid JSON with a "v" member. An
// empty result then comes from decodeHotKey's refusal, not from the parser.
std::optional<HotKey> decode(const char* json)
{
    return coding::decodeHotKey(coding::parse(QByteArray(json))->at("v"));
}
} // namespace

TEST(HotKey, DecodesOnlyCompleteUnsignedMembers)
{
    EXPECT_EQ(decode(R"({"v": {"keyCode": 21, "carbonModifiers": 2560}})"), (HotKey{21, 2560}));
    // 4294967295 is the largest value 32 unsigned bits hold, and a member the decoder does not
    // know is ignored.
    EXPECT_EQ(decode(R"({"v": {"keyCode": 4294967295, "carbonModifiers": 0, "extra": "x"}})"),
              (HotKey{4294967295u, 0}));
    // Each entry breaks one rule: a member missing, a string, a fraction, a negative number, one
    // past the 32-bit limit, a null, and an array in place of the object.
    const char* refused[] = {
        R"({"v": {"keyCode": 21}})",
        R"({"v": {"carbonModifiers": 2560}})",
        R"({"v": {"keyCode": "21", "carbonModifiers": 2560}})",
        R"({"v": {"keyCode": 21.5, "carbonModifiers": 2560}})",
        R"({"v": {"keyCode": -1, "carbonModifiers": 2560}})",
        R"({"v": {"keyCode": 4294967296, "carbonModifiers": 2560}})",
        R"({"v": {"keyCode": 21, "carbonModifiers": null}})",
        R"({"v": [21, 2560]})",
    };
    for (const char* json : refused)
        EXPECT_FALSE(decode(json)) << json;
}

TEST(HotKey, EncodesBothMembersAndReadsBackEqual)
{
    const HotKey hotKey{35, 768};
    const coding::Json object = coding::encode(hotKey);
    // Comparing the dumped text also pins the order of the members, which comparing decoded values
    // would miss.
    EXPECT_EQ(object.dump(), R"({"keyCode":35,"carbonModifiers":768})");
    EXPECT_EQ(coding::decodeHotKey(object), hotKey);
}

TEST(HotKey, ModifierFlagsBecomeCarbonBits)
{
    // Alt gives 2048 and Shift 512, together 2560.
    EXPECT_EQ(HotKey::fromModifiers(23, Qt::AltModifier | Qt::ShiftModifier), (HotKey{23, 2560}));
    EXPECT_EQ(HotKey::fromModifiers(49, Qt::ControlModifier | Qt::MetaModifier), (HotKey{49, 4096 + 256}));
    // Keypad and group switch have no bit of their own and are dropped, so the key counts as
    // unmodified.
    EXPECT_EQ(HotKey::fromModifiers(82, Qt::KeypadModifier | Qt::GroupSwitchModifier), (HotKey{82, 0}));
}

TEST(HotKey, DisplayStringPutsModifiersInFixedOrderBeforeTheKeyName)
{
    // The first two cases add the same four bits in different order, 6912 both times. The text
    // follows neither the sum's order nor the bits' size: Super is 256, Ctrl 4096, Alt 2048 and
    // Shift 512.
    const struct {
        HotKey hotKey;
        const char* text;
    } cases[] = {
        {{36, 4096 + 2048 + 512 + 256}, "Super+Ctrl+Alt+Shift+Return"},
        {{49, 256 + 4096 + 512 + 2048}, "Super+Ctrl+Alt+Shift+Space"},
        {{53, 0}, "Esc"},
        {{122, 0}, "F1"},
        {{111, 512}, "Shift+F12"},
        {{125, 4096}, "Ctrl+Down"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hotKey.displayString(), QString::fromUtf8(c.text)) << c.text;
}

TEST(KeyNames, WithoutAKeyboardLayoutOnlyTheFixedNamesAreKnown)
{
    EXPECT_EQ(KeyNames::name(51), QStringLiteral("Backspace"));
    EXPECT_EQ(KeyNames::name(117), QStringLiteral("Del"));
    EXPECT_EQ(KeyNames::name(105), QStringLiteral("Print"));
    // A question mark stands in for a code without a fixed name, and negative or too large codes
    // get it too instead of failing.
    EXPECT_EQ(KeyNames::name(0), QStringLiteral("?"));
    EXPECT_EQ(KeyNames::name(-1), QStringLiteral("?"));
    EXPECT_EQ(KeyNames::name(65536), QStringLiteral("?"));
}
