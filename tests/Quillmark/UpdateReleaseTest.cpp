// ctest-labels: unit
#include "Quillmark/Onboarding/UpdateRelease.h"

#include <gtest/gtest.h>

using namespace pelmot;

// Feeds JSON bodies to UpdateRelease::decode to pin down what a feed record must hold, then sends
// records through encode and back. A refused body has to come with an error text, and a record
// must return equal to what was encoded, with or without its optional fields.
TEST(UpdateReleaseTest, DecodesTheFeedRecordStrictly)
{
    const struct {
        const char* body;
        bool decodes;
    } cases[] = {
        {R"({"version":"2.0 beta","build":7,"notes":"a | b","sha256":"AB","url":"https://x/a","extra":[1]})", true},
        {R"({"version":"2","build":7,"notes":"","notes_en":null,"size":null,"sha256":"","url":""})", true},
        {R"({"version":"2","build":7,"sha256":"ab","url":"https://x/a"})", false},
        {R"({"version":"2","build":"7","notes":"","sha256":"ab","url":"https://x/a"})", false},
        {R"({"version":"2","build":7.5,"notes":"","sha256":"ab","url":"https://x/a"})", false},
        {R"({"version":"2","build":7,"notes":"","notes_en":3,"sha256":"ab","url":"https://x/a"})", false},
        {R"([{"version":"2"}])", false},
        {"<html>Internal Server Error</html>", false},
    };
    // Unknown keys, empty strings and a null for an optional field are accepted. A missing
    // "notes", a build given as text or as 7.5, and a number for "notes_en" are refused, as are an
    // array and a page that isn't JSON.
    for (const auto& c : cases) {
        const auto release = UpdateRelease::decode(QByteArray(c.body));
        EXPECT_EQ(release.has_value(), c.decodes) << c.body;
        if (!release) {
            EXPECT_FALSE(release.error().isEmpty());
        }
    }
}

TEST(UpdateReleaseTest, OptionalFieldsSurviveAnEncodeDecodeRoundAndAbsentOnesStayOut)
{
    const UpdateRelease full{QStringLiteral("2.1"), 42, QStringLiteral("нове | інше"), QStringLiteral("new | other"),
                             QStringLiteral("2026-01-01"), 1234, QStringLiteral("ab"), QStringLiteral("https://x/a"),
                             QStringLiteral("c2lnbmF0dXJl")};
    EXPECT_EQ(UpdateRelease::decode(full.encode()), full);

    // The empty braces leave out the optional fields, which encode omits instead of writing them
    // as null or empty.
    const UpdateRelease bare{QStringLiteral("2.1"), 42, QStringLiteral("n"), {}, {}, {}, QStringLiteral("ab"),
                             QStringLiteral("https://x/a"), {}};
    EXPECT_FALSE(bare.encode().contains("notes_en"));
    EXPECT_EQ(UpdateRelease::decode(bare.encode()), bare);
}
