// ctest-labels: unit
#include "CaptureHistory/CaptureMedia.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pelmot;
using Json = nlohmann::json;

namespace {

// Takes a plain path, so a space or # stays part of the file name and is percent-encoded instead
// of being parsed as URL syntax.
QUrl file(const QString& path) { return QUrl::fromLocalFile(path); }

// Counts from 2001-01-01 00:00 UTC and keeps fractions: 1.5 is a second and a half after that
// midnight.
QDateTime date(double secondsSince2001) { return dateFromSecondsSinceReferenceDate(secondsSince2001); }

// A failed encoding is reported but does not stop the helper: the parser then gets the text null,
// so the caller sees a JSON null instead of reading a missing value.
Json encoded(const CaptureMedia& media)
{
    const auto bytes = encodeCaptureMedia(media);
    EXPECT_TRUE(bytes.has_value());
    return Json::parse(bytes.value_or("null").toStdString());
}

std::expected<CaptureMedia, CaptureMediaCodingError> decode(const char* json)
{
    return decodeCaptureMedia(QByteArray(json));
}

TEST(CaptureMedia, KindAndSupportFollowTheExtension)
{
    struct Case {
        const char* path;
        CaptureMedia::Kind kind;
        bool supported;
    };
    // The last extension decides, in any letter case: archive.gif.png is a screenshot. A name that
    // is nothing but ".mov" has no extension. Unknown extensions still report the screenshot kind,
    // so kind() alone does not tell whether a file is supported.
    const Case cases[] = {
        {"/c/Clip.MOV", CaptureMedia::Kind::video, true},
        {"/c/Loop.GIF", CaptureMedia::Kind::gif, true},
        {"/c/a.m4v", CaptureMedia::Kind::video, true},
        {"/c/a.mp4", CaptureMedia::Kind::video, true},
        {"/c/a.jpeg", CaptureMedia::Kind::screenshot, true},
        {"/c/a.webp", CaptureMedia::Kind::screenshot, true},
        {"/c/a.HeIc", CaptureMedia::Kind::screenshot, true},
        {"/c/a.pdf", CaptureMedia::Kind::screenshot, false},
        {"/c/noextension", CaptureMedia::Kind::screenshot, false},
        {"/c/.mov", CaptureMedia::Kind::screenshot, false},
        {"/c/archive.gif.png", CaptureMedia::Kind::screenshot, true},
        {"/c/with space.mov", CaptureMedia::Kind::video, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CaptureMedia media(file(QString::fromUtf8(c.path)), date(0));
        EXPECT_EQ(media.kind(), c.kind);
        EXPECT_EQ(CaptureMedia::isSupported(media.url), c.supported);
    }
}

TEST(CaptureMedia, KindRawValuesAreExactLowerCaseWords)
{
    // Goes through allCases, so a kind added there is also checked for the way back from its raw
    // value.
    for (const CaptureMedia::Kind kind : CaptureMediaKindInfo::allCases)
        EXPECT_EQ(CaptureMediaKindInfo::fromRawValue(CaptureMediaKindInfo::rawValue(kind)), kind);
    EXPECT_EQ(CaptureMediaKindInfo::rawValue(CaptureMedia::Kind::gif), "gif");
    // Matching is exact: neither a capital letter nor a plural is forgiven.
    EXPECT_FALSE(CaptureMediaKindInfo::fromRawValue("Video"));
    EXPECT_FALSE(CaptureMediaKindInfo::fromRawValue("videos"));
}

TEST(CaptureMedia, UploadedMeansHavingACloudLinkAndIdentityIsTheFile)
{
    CaptureMedia plain(file("/c/a.png"), date(10));
    CaptureMedia linked = plain;
    linked.cloudURL = QUrl("https://share.example/abc");
    // A cloud number without a link does not count as uploaded; isUploaded() follows cloudURL.
    CaptureMedia numbered = plain;
    numbered.cloudMediaID = 42;

    EXPECT_TRUE(linked.isUploaded());
    EXPECT_FALSE(numbered.isUploaded());
    EXPECT_EQ(linked.id(), plain.id());
    // Same id, yet unequal: id() names the file, while equality and the hash also take in the
    // cloud link. Code that looks for the same capture after an upload has to compare ids.
    EXPECT_NE(linked, plain);
    EXPECT_NE(qHash(linked), qHash(plain));
    EXPECT_EQ(qHash(CaptureMedia(plain)), qHash(plain));
}

TEST(CaptureMediaCoding, MinimalRecordHasExactlyUrlAndCreationDate)
{
    // The fraction .25 has an exact binary form, so the date can be compared with ==. The # must
    // become %23, or it would begin a URL fragment and cut the name short.
    const Json json = encoded(CaptureMedia(file("/home/u/Pictures/My Shot #1.png"), date(700000000.25)));
    ASSERT_TRUE(json.is_object());
    // Optional fields that are not set are left out, not written as null.
    EXPECT_EQ(json.size(), 2u);
    EXPECT_EQ(json["url"], "file:///home/u/Pictures/My%20Shot%20%231.png");
    EXPECT_EQ(json["creationDate"].get<double>(), 700000000.25);
}

TEST(CaptureMediaCoding, FullRecordRoundTripsWithFieldsInOrder)
{
    // The empty window title is deliberate data: it must come back as "", distinct from a missing
    // value.
    CaptureMedia media(file("/c/Rec.mp4"), date(123456789.125), AppMetadata{"Files", "", "org.files", file("/usr/bin/files")},
                       "1:05");
    media.cloudURL = QUrl("https://share.example/v/abc?x=1");
    // The largest qint64 is far beyond 2^53, so passing through a double would change its digits;
    // the raw text is searched for them below.
    media.cloudMediaID = std::numeric_limits<qint64>::max();

    const auto bytes = encodeCaptureMedia(media);
    ASSERT_TRUE(bytes);
    // The ordered parser keeps the keys as written; the plain one sorts them by name and would
    // hide a changed order.
    const auto ordered = nlohmann::ordered_json::parse(bytes->toStdString());
    std::vector<std::string> keys;
    for (const auto& item : ordered.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "creationDate", "appMetadata", "duration", "cloudURL",
                                              "cloudMediaID"}));
    EXPECT_EQ(ordered["appMetadata"]["window"], "");
    EXPECT_TRUE(bytes->contains("9223372036854775807"));

    const auto decoded = decodeCaptureMedia(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, media);
}

TEST(CaptureMediaCoding, ReadingAcceptsNullsExtrasAndExactIntegers)
{
    // A null optional reads the same as an absent one, and unknown keys are skipped, even when
    // they hold nested values.
    const auto nulls = decode(R"({"creationDate":1.5,"url":"file:///c/a.png","duration":null,"appMetadata":null,
        "cloudURL":null,"cloudMediaID":null,"somethingNew":{"x":[1,2]}})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, CaptureMedia(file("/c/a.png"), date(1.5)));

    const auto metadata = decode(R"({"url":"file:///c/a.png","creationDate":0,
        "appMetadata":{"app":"Term","window":"w","bundleID":null,"bundleURL":null,"pid":7}})");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->appMetadata, (AppMetadata{"Term", "w", std::nullopt, std::nullopt}));

    // This is 2^53 + 1, the first whole number a double cannot hold; read through one it would end
    // in 992.
    const auto large = decode(R"({"url":"file:///c/a.png","creationDate":0,"cloudMediaID":9007199254740993})");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->cloudMediaID, qint64(9007199254740993));
    const auto negative = decode(R"({"url":"file:///c/a.png","creationDate":0,"cloudMediaID":-9223372036854775808})");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->cloudMediaID, std::numeric_limits<qint64>::min());
}

TEST(CaptureMediaCoding, MalformedRecordsFail)
{
    // Each row breaks one rule. The url and creationDate must be present and of the right type,
    // the url must be an absolute local file without a host, and present optionals must be well
    // typed. 9223372036854775808 is one more than qint64 holds; 1e300 is a valid JSON number but
    // no usable date.
    const char* cases[] = {
        R"({"url":"file:///c/a.png"})",
        R"({"creationDate":1})",
        R"({"url":null,"creationDate":1})",
        R"({"url":"file:///c/a.png","creationDate":"1"})",
        R"({"url":"file:///c/a.png","creationDate":true})",
        R"({"url":42,"creationDate":1})",
        R"({"url":"","creationDate":1})",
        R"({"url":"http://example.com/a.png","creationDate":1})",
        R"({"url":"https://example.com/a.png","creationDate":1})",
        R"({"url":"relative/a.png","creationDate":1})",
        R"({"url":"file://server/share/a.png","creationDate":1})",
        R"({"url":"file:///c/a.png","creationDate":1,"duration":65})",
        R"({"url":"file:///c/a.png","creationDate":1,"cloudURL":"http://[broken"})",
        R"({"url":"file:///c/a.png","creationDate":1,"cloudMediaID":1.5})",
        R"({"url":"file:///c/a.png","creationDate":1,"cloudMediaID":"12"})",
        R"({"url":"file:///c/a.png","creationDate":1,"cloudMediaID":9223372036854775808})",
        R"({"url":"file:///c/a.png","creationDate":1,"appMetadata":"Term"})",
        R"({"url":"file:///c/a.png","creationDate":1,"appMetadata":{"app":"Term"}})",
        R"({"url":"file:///c/a.png","creationDate":1,"appMetadata":{"window":"w"}})",
        R"({"url":"file:///c/a.png","creationDate":1,"appMetadata":{"app":"T","window":"w","bundleID":3}})",
        R"({"url":"file:///c/a.png","creationDate":1e300})",
        R"([{"url":"file:///c/a.png","creationDate":1}])",
        R"({"url":"file:///c/a.png","creationDate":1)",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(decode(json));
    }
}

TEST(CaptureMediaCoding, OneBadRecordFailsTheWholeList)
{
    // The first record is good and the second lacks its date. The whole list fails, so a caller
    // never mistakes a shortened history for a complete one.
    EXPECT_FALSE(decodeCaptureMediaList(R"([{"url":"file:///c/a.png","creationDate":1},{"url":"file:///c/b.png"}])"));
    EXPECT_FALSE(decodeCaptureMediaList(R"({"url":"file:///c/a.png","creationDate":1})"));
    // An empty list is a success with no items, which callers must tell apart from a failure.
    const auto empty = decodeCaptureMediaList("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(CaptureMediaCoding, RecordsTheIndexCannotHoldAreNotEncoded)
{
    // An invalid date, a web address and an empty URL are refused on writing, matching what
    // reading rejects. In a list, one such record fails the whole call, so a caller who wants the
    // rest must leave it out beforehand.
    EXPECT_FALSE(encodeCaptureMedia(CaptureMedia(file("/c/a.png"), QDateTime())));
    EXPECT_FALSE(encodeCaptureMedia(CaptureMedia(QUrl("https://example.com/a.png"), date(1))));
    EXPECT_FALSE(encodeCaptureMediaList({CaptureMedia(file("/c/a.png"), date(1)), CaptureMedia(QUrl(), date(1))}));
}

TEST(CaptureMediaCoding, DatesCountFromTheReferenceDateInUtc)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(secondsSinceReferenceDate(reference), 0.0);
    // Moments before the reference date are negative and keep their fraction.
    EXPECT_EQ(secondsSinceReferenceDate(reference.addMSecs(-1500)), -1.5);
    EXPECT_EQ(date(86400.5), reference.addMSecs(86400500));
    // Infinity gives an invalid QDateTime, not a clamped one; encoding refuses such a date in
    // turn.
    EXPECT_FALSE(dateFromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()).isValid());
}

} // namespace
