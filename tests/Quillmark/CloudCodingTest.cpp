// ctest-labels: unit
#include "Quillmark/Cloud/CloudCoding.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Localization/L10n.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// A media object as the server writes it; `patch` is spliced in after the last member so a case
// can add, override (later keys win in our parser) or null one.
QByteArray mediaJson(const QByteArray& patch = {}, const QByteArray& without = {})
{
    // Values are raw JSON text, so strings carry their own quotes and a patch can put a value of
    // any type in their place.
    QList<QPair<QByteArray, QByteArray>> members{
        {"id", "7"},
        {"slug", "\"ab12\""},
        {"name", "\"Screen 1\""},
        {"kind", "\"screenshot\""},
        {"size", "1024"},
        {"views", "3"},
        {"createdAt", "\"14.12.2026 10:00\""},
        {"expiresAt", "\"2026-12-21T10:00:00Z\""},
        {"privacy", "\"public\""},
        {"tags", "[\"a\",\"b c\"]"},
        {"shareUrl", "\"https://c.example/s/ab12\""},
        {"rawUrl", "\"https://c.example/r/ab12\""},
        {"downloadUrl", "\"https://c.example/d/ab12\""},
        {"thumbnailUrl", "\"https://c.example/t/ab12\""},
    };
    QByteArray json = "{";
    // With the default empty `without` no key matches and all members are written. Each one ends
    // in a comma, so something has to follow the last.
    for (const auto& [key, value] : members)
        if (key != without)
            json += "\"" + key + "\":" + value + ",";
    json += patch.isEmpty() ? QByteArray("\"extra\":{\"nested\":[1,2]}") : patch;
    return json + "}";
}

} // namespace

// Each case changes one thing in a body that decodes, so a refusal can be put down to that change.
// The snake-case and non-object bodies are written out whole.
TEST(CloudCodingTest, MediaDecodeTable)
{
    struct Case {
        const char* what;
        QByteArray body;
        bool decodes;
    };
    // The number cases sit on the edges. 9007199254740993 is 2^53 + 1, which a double cannot hold,
    // so written with .0 it must be refused and not rounded. 9223372036854775808 is 2^63, one more
    // than a signed 64-bit integer holds. An optional member may be missing or null, but a value
    // of the wrong type still fails the whole object.
    const Case cases[] = {
        {"all members, unknown ones ignored", mediaJson(), true},
        {"optional members missing", mediaJson({}, "thumbnailUrl"), true},
        {"optional members null", mediaJson("\"thumbnailUrl\":null,\"expiresAt\":null"), true},
        {"tags empty", mediaJson("\"tags\":[]"), true},
        {"tags missing", mediaJson({}, "tags"), false},
        {"required member null", mediaJson("\"shareUrl\":null"), false},
        {"fractional views", mediaJson("\"views\":3.5"), false},
        {"fractional views near a whole number", mediaJson("\"views\":3.000001"), false},
        {"float id beyond the exact range", mediaJson("\"id\":9007199254740993.0"), false},
        {"size as a string", mediaJson("\"size\":\"1024\""), false},
        {"id beyond 64 bits", mediaJson("\"id\":9223372036854775808"), false},
        {"boolean for a text", mediaJson("\"name\":true"), false},
        {"tag that is no text", mediaJson("\"tags\":[\"a\",1]"), false},
        {"optional member of another type", mediaJson("\"thumbnailUrl\":5"), false},
        {"snake-case keys", R"({"id":1,"slug":"s","name":"n","kind":"gif","size":1,"views":0,"created_at":"x",
                               "privacy":"p","tags":[],"share_url":"u","raw_url":"u","download_url":"u"})",
         false},
        {"not an object", "[]", false},
        {"not JSON", "<html>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudCoding::decode<CloudMedia>(c.body).has_value(), c.decodes) << c.what;
}

TEST(CloudCodingTest, MediaKeepsValuesExactly)
{
    // The patch comes after the built-in size of 1024 and wins. 6442450944 is 6 × 2^30, too large
    // for 32 bits, so a narrower integer on the way would show.
    const auto media = CloudCoding::decode<CloudMedia>(mediaJson("\"size\":6442450944,\"thumbnailUrl\":null"));
    ASSERT_TRUE(media) << media.error().description;
    EXPECT_EQ(media->size, 6'442'450'944) << "a size beyond 4 GiB";
    EXPECT_EQ(media->createdAt, QStringLiteral("14.12.2026 10:00")) << "time stamps stay the server's text";
    EXPECT_EQ(media->tags, (QStringList{"a", "b c"}));
    EXPECT_EQ(media->expiresAt, QStringLiteral("2026-12-21T10:00:00Z"));
    EXPECT_FALSE(media->thumbnailUrl);
}

// JSON has one number type, so a server may write 3 as 3.0 or 10 as 1e1. Such values must read as
// integers, while the table above refuses 3.5.
TEST(CloudCodingTest, WholeNumbersWrittenAsFloatsReadAsIntegers)
{
    // All three patched numbers override the plain ones. Negative zero must come out as an
    // ordinary 0.
    const auto list = CloudCoding::decode<CloudListResponse>(
        "{\"items\":[" + mediaJson("\"views\":3.0,\"size\":6442450944.0,\"id\":-0.0") + "],\"total\":1e1}");
    ASSERT_TRUE(list) << list.error().description;
    EXPECT_EQ(list->items[0].views, 3);
    EXPECT_EQ(list->items[0].size, 6'442'450'944);
    EXPECT_EQ(list->items[0].id, 0);
    EXPECT_EQ(list->total, 10);

    // Exponents are covered as well: 5e9 is 5000000000 and 1.0e10 is 10000000000, both beyond 32
    // bits.
    const auto me = CloudCoding::decode<CloudMeResponse>(
        R"({"user":{"id":5.0,"name":"Olena","email":"o@example.com","initials":"O"},)"
        R"("usage":{"usedBytes":5e9,"quotaBytes":1.0e10,"plan":"Pro"}})");
    ASSERT_TRUE(me) << me.error().description;
    EXPECT_EQ(me->user.id, 5);
    EXPECT_EQ(me->usage.usedBytes, 5'000'000'000);
    EXPECT_EQ(me->usage.quotaBytes, 10'000'000'000);
}

// Goes through the records that wrap a user, a usage or a list, and checks which members may be
// left out and which may not.
TEST(CloudCodingTest, ResponseRecords)
{
    const QByteArray user = R"({"id":5,"name":"Olena","email":"o@example.com","initials":"O"})";
    // planUrl is null and dashboardUrl is missing; both must read as no value.
    const auto me = CloudCoding::decode<CloudMeResponse>(
        R"({"user":)" + user + R"(,"usage":{"usedBytes":5000000000,"quotaBytes":10000000000,"plan":"Pro"},"planUrl":null})");
    ASSERT_TRUE(me);
    EXPECT_EQ(me->user.name, QStringLiteral("Olena"));
    EXPECT_FALSE(me->user.avatarUrl);
    EXPECT_FALSE(me->user.color);
    EXPECT_EQ(me->usage.usedBytes, 5'000'000'000);
    EXPECT_FALSE(me->dashboardUrl);
    EXPECT_FALSE(me->planUrl);

    // This and the next two bodies each lack one required member and are otherwise whole, so the
    // failure comes from that member.
    EXPECT_FALSE(CloudCoding::decode<CloudUser>(R"({"id":5,"name":"Olena","email":"o@example.com"})"))
        << "initials are required";
    EXPECT_FALSE(CloudCoding::decode<CloudMeResponse>(R"({"user":)" + user + "}")) << "usage is required";
    EXPECT_FALSE(CloudCoding::decode<CloudAuthResponse>(R"({"user":)" + user + "}")) << "the token is required";

    // The second item's id of 8 is spliced in after the built-in 7 and replaces it, which tells
    // the two items apart and shows that their order is kept.
    const auto list = CloudCoding::decode<CloudListResponse>("{\"items\":[" + mediaJson() + "," +
                                                            mediaJson("\"id\":8") + "],\"total\":40}");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 2);
    EXPECT_EQ(list->items[1].id, 8);
    EXPECT_EQ(list->total, 40);
    EXPECT_FALSE(CloudCoding::decode<CloudListResponse>("{\"items\":[{\"id\":1}],\"total\":1}"))
        << "one bad item fails the list";

    // Both members of an error body may be missing, so even an empty object decodes and simply
    // says nothing.
    const auto empty = CloudCoding::decode<CloudErrorResponse>("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->error);
    EXPECT_FALSE(empty->twoFactorRequired);
    const auto twoFactor = CloudCoding::decode<CloudErrorResponse>(R"({"twoFactorRequired":true})");
    ASSERT_TRUE(twoFactor);
    EXPECT_FALSE(twoFactor->error);
    EXPECT_EQ(twoFactor->twoFactorRequired, true);
}

// Pairs a status and a body with the error that CloudStore::check makes of them.
TEST(CloudCodingTest, StatusCheck)
{
    struct Case {
        int status;
        QByteArray body;
        // No value means that the status passes.
        std::optional<CloudError> error;
    };
    // The two-factor flag counts only with 401: the same body under 503 gives the general server
    // error. A 401 is unauthorized whatever text it brings. For other failures the server's text
    // is kept as it came, markup included, and a body with no usable text gives a message with the
    // status number.
    const Case cases[] = {
        {200, {}, std::nullopt},
        {204, {}, std::nullopt},
        {401, {}, CloudError::unauthorized()},
        {401, R"({"error":"Bad token","twoFactorRequired":false})", CloudError::unauthorized()},
        {401, R"({"twoFactorRequired":true})", CloudError::twoFactorRequired()},
        {404, R"({"error":"<b>No</b> such item"})", CloudError::message("<b>No</b> such item")},
        {500, "Internal Server Error", CloudError::message(L("Server error %d.", 500))},
        {503, R"({"twoFactorRequired":true})", CloudError::message(L("Server error %d.", 503))},
    };
    for (const Case& c : cases) {
        const auto checked = CloudStore::check(c.status, c.body);
        // Stops here on a mismatch, because error() below may be read only when the check failed.
        ASSERT_EQ(checked.has_value(), !c.error) << c.status;
        if (c.error) {
            EXPECT_EQ(checked.error(), *c.error) << c.status << " " << c.body.constData();
        }
    }
}
