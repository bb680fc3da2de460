// ctest-labels: unit
#include "CaptureKit/SecurityPolicy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmot;
using namespace pelmot::SecurityPolicy;

namespace {

// Checks what SecurityPolicy decides, mostly as tables of inputs and expected verdicts: which URLs
// count as secure transport, which links match a list of hosts, whether a URL command runs, needs
// confirmation or is ignored, which files count as media, and how the proof key pair is encoded.
// The command test passes in a fake file test, so it needs no files and can count how often a file
// is asked about. The media test then builds real files, links and a FIFO in a temporary directory
// and makes the same decision with the default file test.
TEST(SecurityPolicyTest, SecureTransport)
{
    const struct {
        const char* url;
        bool secure;
    } cases[] = {
        {"https://example.com/feed", true},
        {"HTTP://LOCALHOST:8080/x", true},
        {"http://127.0.0.1/x", true},
        {"http://[::1]:9000/", true},
        {"http://192.168.1.10/", false},
        {"http://localhost.example.com/", false},
        {"https:///no-host", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSecureTransport(QUrl(c.url)), c.secure) << c.url;
    // QUrl::host() returns an IPv6 host without its brackets, so the bracketed spelling has to be
    // accepted separately from the URL case above.
    EXPECT_TRUE(isLoopback(QStringLiteral("[::1]")));
    EXPECT_FALSE(isLoopback(std::nullopt));
}

TEST(SecurityPolicyTest, AllowedLinksCompareWholeHostNames)
{
    const QList<std::optional<QString>> hosts{QStringLiteral("Share.Example.COM"), std::nullopt, QString()};
    EXPECT_TRUE(isAllowedLink(QUrl("https://share.example.com/abc"), hosts));
    EXPECT_FALSE(isAllowedLink(QUrl("https://cdn.share.example.com/abc"), hosts));
    EXPECT_FALSE(isAllowedLink(QUrl("http://share.example.com/abc"), hosts));
    // Absent and empty entries match nothing; an unset host must not turn into a wildcard.
    EXPECT_FALSE(isAllowedLink(QUrl("https://evil.com/abc"), {std::nullopt, QString()}));

    // Only the host of a base counts, not its path: /other lies outside /v1 and still passes.
    // Entries that give no host are passed over.
    const QList<std::optional<QString>> bases{QStringLiteral("https://api.example.com/v1"), QStringLiteral("not a url"),
                                              std::nullopt};
    EXPECT_TRUE(isAllowedLinkForBases(QUrl("https://api.example.com/other"), bases));
    EXPECT_FALSE(isAllowedLinkForBases(QUrl("https://example.com/"), bases));
}

TEST(SecurityPolicyTest, QueryDictionaryKeepsTheFirstOccurrence)
{
    const QueryItems items{{"a", "1"}, {"a", "2"}, {"b", ""}};
    const auto map = queryDictionary(items);
    EXPECT_EQ(map.value("a"), "1");
    // Asked separately because value() also returns an empty string for a missing key, so the next
    // check alone would not notice a dropped "b".
    EXPECT_TRUE(map.contains("b"));
    EXPECT_EQ(map.value("b"), "");
    EXPECT_TRUE(queryDictionary(std::nullopt).isEmpty());
}

TEST(SecurityPolicyTest, URLCommandDecisions)
{
    // "add-quick-access-overlay" is left out on purpose: without a path it is ignored as unknown,
    // yet with a media file it is still offered for confirmation.
    const QSet<QString> known{"capture-area", "self-timer", "capture-fullscreen", "pin", "open-annotate"};
    int fileTests = 0;
    // Builds a file test with a fixed answer that counts its calls. The answer is captured by
    // value because the parameter is gone by the time the returned lambda runs.
    const auto media = [&](bool answer) {
        return [&fileTests, answer](const QString&) {
            ++fileTests;
            return answer;
        };
    };
    const std::optional<QString> file = QStringLiteral("/tmp/a.png");
    const struct {
        const char* command;
        std::optional<QString> path;
        bool isMedia;
        URLCommandDecision expected;
        // How often the file test must be called. "capture-area" with a path expects 0: a command
        // that takes no file is refused before the file is looked at.
        int fileTestsAsked;
    } cases[] = {
        {"capture-area", std::nullopt, true, URLCommandDecision::run, 0},
        {"self-timer", std::nullopt, true, URLCommandDecision::confirm, 0},
        {"capture-fullscreen", std::nullopt, true, URLCommandDecision::confirm, 0},
        {"pin", std::nullopt, true, URLCommandDecision::run, 0},
        {"add-quick-access-overlay", std::nullopt, true, URLCommandDecision::ignore, 0},
        {"Capture-area", std::nullopt, true, URLCommandDecision::ignore, 0},
        {"unknown", std::nullopt, true, URLCommandDecision::ignore, 0},
        {"pin", file, true, URLCommandDecision::confirm, 1},
        {"add-quick-access-overlay", file, true, URLCommandDecision::confirm, 1},
        {"pin", file, false, URLCommandDecision::ignore, 1},
        {"capture-area", file, true, URLCommandDecision::ignore, 0},
    };
    for (const auto& c : cases) {
        // Reset for each row, so that the count belongs to one decision.
        fileTests = 0;
        EXPECT_EQ(urlCommandDecision(c.command, c.path, known, media(c.isMedia)), c.expected) << c.command;
        EXPECT_EQ(fileTests, c.fileTestsAsked) << c.command;
    }
}

TEST(SecurityPolicyTest, MediaFilesAreJudgedByTheRealTarget)
{
    QTemporaryDir dir;
    // One byte of "x" is no real picture or film, so the files accepted below are judged by name
    // and kind, not by content.
    const auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    ASSERT_TRUE(make("shot.png") && make("clip.mp4") && make("notes.txt") && make("noextension"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    // The two links fail for opposite reasons: link.png has a media name but leads to a text file,
    // while link-to-image leads to a picture but has no media extension itself.
    ASSERT_TRUE(QFile::link(dir.filePath("notes.txt"), dir.filePath("link.png")));
    ASSERT_TRUE(QFile::link(dir.filePath("shot.png"), dir.filePath("link-to-image")));
    // Opening either would block the caller.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.png")));

    EXPECT_TRUE(isMediaFile(dir.filePath("shot.png")));
    EXPECT_TRUE(isMediaFile(dir.filePath("clip.mp4")));
    // Such names are legal, but a path from outside that holds a control character is refused.
    ASSERT_TRUE(make("line\nbreak.png") && make("escape\x1B.png") && make("next\u0085line.png"));
    for (const char* name : {"notes.txt", "noextension", "folder.png", "missing.png", "link.png", "link-to-image",
                             "fifo.png", "zero.png", "line\nbreak.png", "escape\x1B.png", "next\u0085line.png"})
        EXPECT_FALSE(isMediaFile(dir.filePath(QString::fromUtf8(name)))) << name;
    // The system reads a path only up to the NUL, so it would stand for the text file.
    EXPECT_FALSE(isMediaFile(dir.filePath("notes.txt") + QChar(0) + ".png"));

    // Without a fourth argument the default file test looks at the disk: the regular file leads to
    // confirm, the directory with a .png name to ignore.
    EXPECT_EQ(urlCommandDecision("pin", dir.filePath("shot.png"), {"pin"}), URLCommandDecision::confirm);
    EXPECT_EQ(urlCommandDecision("pin", dir.filePath("folder.png"), {"pin"}), URLCommandDecision::ignore);
    // Only the name is judged here, since none of these files exist; a.JPEG shows that case does
    // not matter.
    for (const char* name : {"a.jpg", "a.JPEG", "a.gif", "a.heic", "a.tiff", "a.mov"})
        EXPECT_TRUE(hasMediaExtension(name)) << name;
    EXPECT_FALSE(hasMediaExtension("a.pdf"));
}

TEST(SecurityPolicyTest, ProofKeyPair)
{
    const QByteArray rfcOctets = QByteArray::fromHex("7418dfb49799e0254ffa607dd8adbbba16d4254d69d6bff05b58055853848d79");
    EXPECT_EQ(base64URL(rfcOctets), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // The challenge hashes the 43 characters of the verifier with SHA-256, not the 32 octets they
    // encode, and then encodes the digest the same way.
    EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    const QString first = makeCodeVerifier();
    // 32 octets are 256 bits; at 6 bits a character that takes 43 characters once the padding is
    // dropped.
    EXPECT_EQ(first.size(), 43);
    EXPECT_FALSE(first.contains('+') || first.contains('/') || first.contains('='));
    EXPECT_NE(first, makeCodeVerifier());
    // The bits of FB FF split into 62, 63 and 60, which standard Base64 writes as "+/8=". This
    // covers both replaced characters and the dropped padding at once.
    EXPECT_EQ(base64URL(QByteArray("\xfb\xff", 2)), "-_8");
}

} // namespace
