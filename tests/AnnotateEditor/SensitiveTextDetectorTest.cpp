// ctest-labels: unit
#include "AnnotateEditor/SensitiveTextDetector.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pelmot;
namespace Detector = pelmot::SensitiveTextDetector;

namespace {

struct Expected {
    SensitiveKind kind;
    const char* text; // found at its first occurrence in the line
};

struct LineCase {
    const char* line;
    std::vector<Expected> expected;
};

const char* const jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";

// One line per rule, priority and overlap; the text names what the expected matches cover.
const std::vector<LineCase> lineCases = {
    // e-mail
    {"Mail jane.doe@example.com for access", {{SensitiveKind::email, "jane.doe@example.com"}}},
    // credentials in a link beat the address they seem to contain
    {"db: https://admin:hunter2@db.example.com:5432/prod",
     {{SensitiveKind::secretURL, "https://admin:hunter2@db.example.com:5432/prod"}}},
    // an "@" in the path is no credential, but the address there is still one
    {"https://example.com/u/bob:x@host.example.org/feed", {{SensitiveKind::email, "x@host.example.org"}}},
    // query and fragment parameters
    {"https://example.com/reset?token=abc", {{SensitiveKind::secretURL, "https://example.com/reset?token=abc"}}},
    {"https://example.com/reset?token=", {}},
    {"https://example.com/reset?token", {}},
    {"https://example.com/list?page=2", {}},
    {"see https://example.com/a?q=1&x_api_key=1", {{SensitiveKind::secretURL, "https://example.com/a?q=1&x_api_key=1"}}},
    {"https://example.com/a?accesstoken=1", {{SensitiveKind::secretURL, "https://example.com/a?accesstoken=1"}}},
    {"https://example.com/a?monkey=1", {{SensitiveKind::secretURL, "https://example.com/a?monkey=1"}}},
    {"https://example.com/a;sid=9", {}},
    {"www.example.com/cb#state=1&access_token=xyz",
     {{SensitiveKind::secretURL, "www.example.com/cb#state=1&access_token=xyz"}}},
    {"https://example.com/a?==key=v", {{SensitiveKind::secretURL, "https://example.com/a?==key=v"}}},
    // with a query only the parameters count; the random path piece is still a token by itself
    {"https://example.com/aB3dE5fG7hJ9kL2mN4pQ6rS8tU?page=2",
     {{SensitiveKind::apiKey, "com/aB3dE5fG7hJ9kL2mN4pQ6rS8tU"}}},
    // without one the path is judged lower-cased: mixed case fails, a long hash passes
    {"https://example.com/files/Zq8Xw3Rt6Yp1Lm4Nb7Vc0Kd2Hs5Gf9Jx3Tq7Wr1",
     {{SensitiveKind::apiKey, "com/files/Zq8Xw3Rt6Yp1Lm4Nb7Vc0Kd2Hs5Gf9Jx3Tq7Wr1"}}},
    {"https://example.com/files/3f9a1c7e5b2d4a6c8e0f1b3d5a7c9e2f4b6d8a0c",
     {{SensitiveKind::secretURL, "https://example.com/files/3f9a1c7e5b2d4a6c8e0f1b3d5a7c9e2f4b6d8a0c"}}},
    // a secret link swallows the address and the token inside it
    {"open https://example.com/in?email=ann@example.com&token=aB3dE5fG7hJ9kL2mN4pQ6rS8 now",
     {{SensitiveKind::secretURL, "https://example.com/in?email=ann@example.com&token=aB3dE5fG7hJ9kL2mN4pQ6rS8"}}},
    // generic tokens: one case and not hex is a word, mixed case and random is a secret
    {"id abcdefghij0123456789klmn here", {}},
    {"id aB3dE5fG7hJ9kL2mN4pQ6rS8 here", {{SensitiveKind::apiKey, "aB3dE5fG7hJ9kL2mN4pQ6rS8"}}},
    {"id aB3dE5fG7hJ9kL2mN4pQ6rS here", {}},
    {"hash 3f9a1c7e5b2d4a6c8e0f1b3d5a7c9e2f", {{SensitiveKind::apiKey, "3f9a1c7e5b2d4a6c8e0f1b3d5a7c9e2f"}}},
    {"hash 3f9a1c7e5b2d4a6c8e0f1b3d5a7c9e2", {}},
    // every known key format, most too short or regular for the generic test
    {"key sk-proj-Ab1Cd2Ef3Gh4Ij5Kl6Mn7Op8", {{SensitiveKind::apiKey, "sk-proj-Ab1Cd2Ef3Gh4Ij5Kl6Mn7Op8"}}},
    {"key sk-aaaaaaaaaaaaaaaaaaaa", {{SensitiveKind::apiKey, "sk-aaaaaaaaaaaaaaaaaaaa"}}},
    {"key sk-aaaaaaaaaaaaaaaaaaa", {}},
    {"rk_test_aaaaaaaaaaaaaaaa", {{SensitiveKind::apiKey, "rk_test_aaaaaaaaaaaaaaaa"}}},
    {"ghp_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {{SensitiveKind::apiKey, "ghp_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}},
    {"ghx_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {}},
    {"github_pat_aaaaaaaaaaaaaaaaaaaaaaaaaaaa_a", {{SensitiveKind::apiKey, "github_pat_aaaaaaaaaaaaaaaaaaaaaaaaaaaa_a"}}},
    {"xoxb-1234567890-abcdefghij", {{SensitiveKind::apiKey, "xoxb-1234567890-abcdefghij"}}},
    {"aws AKIAIOSFODNN7EXAMPLE", {{SensitiveKind::apiKey, "AKIAIOSFODNN7EXAMPLE"}}},
    {"aws XAKIAIOSFODNN7EXAMPLE", {}},
    {"AIzaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {{SensitiveKind::apiKey, "AIzaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}},
    {"glpat-aaaaaaaaaaaaaaaaaaaa", {{SensitiveKind::apiKey, "glpat-aaaaaaaaaaaaaaaaaaaa"}}},
    {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
     {{SensitiveKind::apiKey, jwt}}},
    // cards, with trailing groups trimmed and the check digit enforced
    {"Card 4111 1111 1111 1111", {{SensitiveKind::card, "4111 1111 1111 1111"}}},
    {"4111 1111 1111 1111 12", {{SensitiveKind::card, "4111 1111 1111 1111"}}},
    {"4111-1111-1111-1111 exp 12/27", {{SensitiveKind::card, "4111-1111-1111-1111"}}},
    {"4111 1111 1111 1112", {}},
    {"4111  1111 1111 1111", {}},
    // bank accounts: checksum, country length, trailing currency
    {"IBAN DE89 3704 0044 0532 0130 00", {{SensitiveKind::iban, "DE89 3704 0044 0532 0130 00"}}},
    {"IBAN DE89 3704 0044 0532 0130 01", {}},
    {"IBAN DE89 3704 0044 0532 0130 0", {}},
    {"DE89 3704 0044 0532 0130 00 EUR", {{SensitiveKind::iban, "DE89 3704 0044 0532 0130 00"}}},
    {"UA213223130000026007233566001", {{SensitiveKind::iban, "UA213223130000026007233566001"}}},
    {"XK051212012345678906", {{SensitiveKind::iban, "XK051212012345678906"}}},
    // telephone numbers
    {"Tel +380 67 123 45 67", {{SensitiveKind::phone, "+380 67 123 45 67"}}},
    {"(044) 123-45-67", {{SensitiveKind::phone, "(044) 123-45-67"}}},
    {"0441234567", {{SensitiveKind::phone, "0441234567"}}},
    {"1441234567", {}},
    {"380671234567", {{SensitiveKind::phone, "380671234567"}}},
    {"+14155550123", {{SensitiveKind::phone, "+14155550123"}}},
    {"123456789", {}},
    {"12.34.56.78.90", {}},
    {"+44.20.7946.0958", {{SensitiveKind::phone, "+44.20.7946.0958"}}},
    {"v2.1.0", {}},
    // 13 digits that pass the card check are a card, never a telephone number
    {"4222222222222", {{SensitiveKind::card, "4222222222222"}}},
    // overlaps: the higher kind keeps the characters, touching matches both stay
    {"NO93 8601 1117 947", {{SensitiveKind::iban, "NO93 8601 1117 947"}}},
    {"4111111111111111x@mail.com", {{SensitiveKind::email, "4111111111111111x@mail.com"}}},
    {"user@example.com4111 1111 1111 1111",
     {{SensitiveKind::email, "user@example.com"}, {SensitiveKind::card, "4111 1111 1111 1111"}}},
    // results come by position, not by priority
    {"Call +380 67 123 45 67 or mail a.b@example.com, key AKIAIOSFODNN7EXAMPLE",
     {{SensitiveKind::phone, "+380 67 123 45 67"},
      {SensitiveKind::email, "a.b@example.com"},
      {SensitiveKind::apiKey, "AKIAIOSFODNN7EXAMPLE"}}},
    // other scripts: Unicode word characters keep a phone from starting inside a word
    {"Телефон: +380 67 123 45 67", {{SensitiveKind::phone, "+380 67 123 45 67"}}},
    {"абв0441234567", {}},
};

std::string describe(const std::vector<SensitiveMatch>& matches, const QString& line)
{
    std::string text;
    for (const SensitiveMatch& match : matches)
        text += rawValue(match.kind).toStdString() + " \""
                + line.mid(match.range.start, match.range.end - match.range.start).toStdString() + "\" ";
    return text;
}

} // namespace

TEST(SensitiveTextDetectorTest, FindsEveryKindByRulePriorityAndOverlap)
{
    for (const LineCase& c : lineCases) {
        const QString line = QString::fromUtf8(c.line);
        std::vector<SensitiveMatch> expected;
        for (const Expected& e : c.expected) {
            const QString text = QString::fromUtf8(e.text);
            const qsizetype start = line.indexOf(text);
            ASSERT_GE(start, 0) << e.text;
            expected.push_back({e.kind, {start, start + text.size()}});
        }
        const auto found = Detector::matches(line);
        EXPECT_EQ(found, expected) << c.line << "\n  found: " << describe(found, line)
                                   << "\n  expected: " << describe(expected, line);
    }
}

TEST(SensitiveTextDetectorTest, AKeyFoundByBothSearchesIsACandidateTwiceButAMatchOnce)
{
    // The key's characters are all token characters, and it is random enough for the generic test.
    const QString line = QStringLiteral("key sk-proj-Ab1Cd2Ef3Gh4Ij5Kl6Mn7Op8");
    const auto keys = Detector::candidates(SensitiveKind::apiKey, line);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(Detector::matches(line).size(), 1u);
}

TEST(SensitiveTextDetectorTest, ValidatorsOnTheirOwn)
{
    EXPECT_EQ(Detector::entropy(QString()), 0);
    EXPECT_EQ(Detector::entropy(QStringLiteral("aaaa")), 0);
    EXPECT_DOUBLE_EQ(Detector::entropy(QStringLiteral("aabb")), 1);
    EXPECT_DOUBLE_EQ(Detector::entropy(QStringLiteral("abcd")), 2);

    // Digits of any script count; numbers above nine are not digits.
    EXPECT_EQ(Detector::digits(QStringLiteral("a1٣Ⅻ9")), (std::vector<int>{1, 3, 9}));

    EXPECT_FALSE(Detector::luhn(std::vector<int>{}));
    EXPECT_FALSE(Detector::luhn(std::vector<int>{0}));
    EXPECT_TRUE(Detector::luhn(std::vector<int>{0, 0}));
    EXPECT_TRUE(Detector::luhn(std::vector<int>{1, 8}));
    EXPECT_TRUE(Detector::luhn(QStringLiteral("4111-1111 1111\t1111")));
    EXPECT_FALSE(Detector::luhn(QStringLiteral("4111 1111 1111 111l")));
    EXPECT_FALSE(Detector::luhn(QStringLiteral("4111 1111 1111 1112")));

    EXPECT_TRUE(Detector::isPhone(QStringLiteral("+4222222222223")));
    EXPECT_FALSE(Detector::isPhone(QStringLiteral("+4222222222222"))) << "13 digits passing the card check";
    EXPECT_FALSE(Detector::isPhone(QStringLiteral("+1234567890123456")));

    EXPECT_TRUE(Detector::isValidIBAN(QStringLiteral("de89 3704 0044 0532 0130 00")));
    EXPECT_FALSE(Detector::isValidIBAN(QStringLiteral("DE8X370400440532013000")));
    EXPECT_FALSE(Detector::isValidIBAN(QStringLiteral("DE89-3704-0044-0532-0130-00")));
    EXPECT_FALSE(Detector::isValidIBAN(QStringLiteral("NO9386011117")));

    EXPECT_TRUE(Detector::isSecretURL(QStringLiteral("HTTPS://EXAMPLE.COM/?TOKEN=X")));
}

TEST(SensitiveTextDetectorTest, ServesSeveralThreadsAtOnce)
{
    const QString line = QStringLiteral("mail a.b@example.com, card 4111 1111 1111 1111, tel +380 67 123 45 67");
    const auto expected = Detector::matches(line);
    ASSERT_EQ(expected.size(), 3u);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (Detector::matches(line) != expected)
                    ++mismatches;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
