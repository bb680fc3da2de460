// ctest-labels: unit
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/SettingsCoding.h"
#include "Platform/Defaults.h"
#include "support/KeptAside.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace pelmot {
// Checks the settings record and its JSON form: the exact default document, merging of stored
// documents over the defaults, strict decoding, and the way through the Defaults store. Tests
// mostly change a copy of the defaults and compare whole records, so they lean on equality
// covering the fields they touch. The fixture adds a store in a temporary directory, where load
// and save meet under one key and an unreadable document has to survive the next save. The
// printers make failures show JSON; they sit in namespace pelmot because GoogleTest finds them by
// argument-dependent lookup.
void PrintTo(const CaptureSettings& settings, std::ostream* os) { *os << settings.encode().toStdString(); }
void PrintTo(const Wallpaper& wallpaper, std::ostream* os) { *os << coding::encode(wallpaper).dump(); }
} // namespace pelmot

using namespace pelmot;
using coding::Json;
using platform::Defaults;

namespace {

// Independent of the home directory of the machine, so the encoded record can be compared with
// fixed text.
const QUrl fixedFolder = QUrl::fromLocalFile(QStringLiteral("/home/u/Desktop"));

// The stored form of the defaults, member for member and in the order written.
constexpr const char* goldenDefaults = R"({
  "playSounds": true, "showMenuBarIcon": true, "showDockIcon": false, "hideDesktopIconsWhileCapturing": false,
  "afterScreenshot": {"showQuickAccess": true, "copyToClipboard": false, "save": false, "openEditor": false,
                      "pin": false, "upload": false},
  "afterRecording": {"showQuickAccess": true, "copyToClipboard": false, "save": false, "openEditor": false,
                     "pin": false, "upload": false},
  "saveFolder": "file:///home/u/Desktop", "wallpaper": {"desktop": {}},
  "quickAccessEdge": "right", "quickAccessScreen": "active", "quickAccessSize": "medium",
  "quickAccessAutoClose": true, "quickAccessAutoCloseSeconds": 10, "quickAccessAutoCloseAction": "close",
  "quickAccessCloseAfterDragging": true, "quickAccessAskForDestination": false,
  "imageFormat": "png", "scaleRetinaTo1x": false, "convertToSRGB": false, "windowShadow": true,
  "windowOnWallpaper": false, "windowPadding": 48, "addFrameBorder": false, "freezeScreen": false,
  "showMagnifier": false, "crosshairLines": false, "showCursorInScreenshots": false,
  "rememberLastSelection": true, "selfTimerSeconds": 5,
  "videoFPS": 30, "videoCodec": "h264", "maxVideoResolution": 0, "scaleRetinaVideosTo1x": false,
  "showCursorInRecordings": true, "highlightClicks": false, "showKeystrokes": false, "recordSystemAudio": false,
  "recordMicrophone": false, "recordCamera": false, "monoAudio": false, "dimScreenWhileRecording": false,
  "showRecordingTime": true, "showRecordingControls": true, "showCountdown": true,
  "rememberLastRecordingArea": true,
  "gifFPS": 15, "gifMaxWidth": 960, "clickHighlightColor": "yellow", "cameraSize": "medium",
  "cameraShape": "circle",
  "mixAudioTracks": true, "transcribeRecordings": true, "compressVideosBeforeUpload": true,
  "uploadVideoResolution": 1080, "uploadVideoQuality": "medium",
  "cloudQuality": "optimized", "cloudCopyDirectLink": false, "cloudCopyLink": true,
  "cloudShowRecentUploads": true, "cloudAskForOptions": false,
  "fileNameTemplate": {"format": "Pelmot {date} at {time}", "useUTC": false, "removeIllegalCharacters": true,
                       "nextCounter": 1},
  "askForNameAfterCapture": false, "retinaSuffix": true, "clipboardMode": "fileAndImage",
  "historyRetention": "month", "allowURLCommands": false, "ocrKeepLineBreaks": true,
  "pinnedRoundedCorners": true, "pinnedShadow": true, "pinnedBorder": false
})";

// Uses the real default folder because decode fills absent members from the same defaults; a
// record built on fixedFolder would differ in saveFolder.
CaptureSettings defaults() { return CaptureSettings(CaptureSettings::defaultSaveFolder()); }

QByteArray bytes(const char* json) { return QByteArray(json); }

TEST(CaptureSettingsTest, DefaultsEncodeToTheGoldenDocument)
{
    // Parsing and dumping again strips the line breaks and indentation of the raw text, leaving
    // names, values and order to compare.
    const Json golden = Json::parse(goldenDefaults);
    // Counts top-level members only; a nested record counts as one. A new setting that is always
    // written changes both this number and the text above.
    EXPECT_EQ(golden.size(), 70u) << "the three optional texts are left out";
    EXPECT_EQ(CaptureSettings(fixedFolder).encode().toStdString(), golden.dump())
        << "compact, every member, in declaration order";
}

TEST(CaptureSettingsTest, DefaultFolderIsDesktopInHome)
{
    EXPECT_EQ(CaptureSettings::defaultSaveFolder(), QUrl::fromLocalFile(QDir::homePath() + "/Desktop"));
}

TEST(CaptureSettingsTest, EveryFieldTakesPartInEquality)
{
    // Each entry alters one value of a different kind, nested ones included. The ocrLanguage entry
    // sets a present but empty text, which must differ from an absent one.
    const std::vector<std::pair<const char*, std::function<void(CaptureSettings&)>>> changes{
        {"nextCounter", [](CaptureSettings& s) { s.fileNameTemplate.nextCounter = 2; }},
        {"ocrLanguage present", [](CaptureSettings& s) { s.ocrLanguage = QString(); }},
        {"last field", [](CaptureSettings& s) { s.pinnedBorder = true; }},
        {"nested flag", [](CaptureSettings& s) { s.afterRecording.upload = true; }},
        {"wallpaper payload", [](CaptureSettings& s) { s.wallpaper = Wallpaper::color("#3a3f47"); }},
        {"folder", [](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile("/tmp"); }},
    };
    for (const auto& [what, change] : changes) {
        // A fresh record for each change, so that an earlier difference cannot hide a field that
        // equality skips.
        CaptureSettings changed = defaults();
        change(changed);
        EXPECT_NE(changed, defaults()) << what;
    }
    CaptureSettings colour = defaults();
    colour.wallpaper = Wallpaper::color("#3A3F47");
    CaptureSettings lower = defaults();
    lower.wallpaper = Wallpaper::color("#3a3f47");
    EXPECT_NE(colour, lower) << "hex texts compare without case folding";
}

TEST(CaptureSettingsTest, RoundTripKeepsEveryValueIncludingExtremes)
{
    CaptureSettings settings = defaults();
    EXPECT_EQ(CaptureSettings::decode(settings.encode()), settings);

    // Negative and zero values must come back as they are: neither encoding nor decoding may clamp
    // them.
    settings.selfTimerSeconds = -4;
    settings.gifFPS = 0;
    // The 64-bit limits would lose digits on a detour through double, which holds every whole
    // number only up to 2^53.
    settings.maxVideoResolution = std::numeric_limits<std::int64_t>::max();
    settings.windowPadding = std::numeric_limits<std::int64_t>::min();
    settings.microphoneDeviceID = QStringLiteral("mic “1”");
    // Present but empty, so it must come back as a present text and not as an absent one. Qt
    // treats a null and an empty QString as equal, so either satisfies the comparison.
    settings.cameraDeviceID = QString();
    settings.ocrLanguage = QStringLiteral("uk");
    // The space and the # need escaping in the stored URL; a bare # would begin a fragment and cut
    // the path short.
    settings.wallpaper = Wallpaper::image(QUrl::fromLocalFile("/home/u/My Pictures/sea #1.png"));
    settings.saveFolder = QUrl::fromLocalFile("/home/u/Знімки екрана");
    settings.imageFormat = ImageFormat::jpg;
    settings.historyRetention = HistoryRetention::forever;
    // Every flag is the opposite of its default, so a flag lost in encoding would come back from
    // the defaults and show as a difference.
    settings.afterScreenshot = {false, true, true, true, true, true};
    EXPECT_EQ(settings.selfTimerSeconds, -4) << "assignment stores values unchanged";
    EXPECT_EQ(CaptureSettings::decode(settings.encode()), settings);
}

// Pairs a stored document with the change that turns the defaults into the record it should decode
// to. The whole record is compared, so a member altered by accident fails the case as well.
struct MergeCase {
    const char* name;
    const char* stored;
    std::function<void(CaptureSettings&)> expected; // applied to the defaults; empty: exactly the defaults
};

TEST(CaptureSettingsTest, StoredDocumentsMergeOverTheDefaults)
{
    // Merging reaches into nested records: an afterScreenshot holding only "save" keeps
    // showQuickAccess true from the defaults. A wallpaper is different, since its single key names
    // the form: "color" has to replace "desktop", as both together are undecodable. An empty
    // wallpaper object and a null optional leave the default in place.
    const std::vector<MergeCase> cases{
        {"empty object", "{}", {}},
        {"one member", R"({"playSounds": false})", [](CaptureSettings& s) { s.playSounds = false; }},
        {"partial actions complete from the defaults", R"({"afterScreenshot": {"save": true}})",
         [](CaptureSettings& s) { s.afterScreenshot.save = true; }},
        {"full actions with an unknown key",
         R"({"afterScreenshot": {"showQuickAccess": false, "copyToClipboard": true, "save": false,
             "openEditor": false, "pin": false, "upload": true, "later": 1}})",
         [](CaptureSettings& s) { s.afterScreenshot = {false, true, false, false, false, true}; }},
        {"wallpaper colour replaces desktop", R"({"wallpaper": {"color": {"hex": "#3A3F47"}}})",
         [](CaptureSettings& s) { s.wallpaper = Wallpaper::color("#3A3F47"); }},
        {"empty wallpaper object", R"({"wallpaper": {}})", {}},
        {"wallpaper image", R"({"wallpaper": {"image": {"_0": "file:///home/u/a%20b.png"}}})",
         [](CaptureSettings& s) { s.wallpaper = Wallpaper::image(QUrl::fromLocalFile("/home/u/a b.png")); }},
        {"template counter only", R"({"fileNameTemplate": {"nextCounter": 7}})",
         [](CaptureSettings& s) { s.fileNameTemplate.nextCounter = 7; }},
        {"null optional", R"({"microphoneDeviceID": null})", {}},
        {"present optional", R"({"microphoneDeviceID": "usb-1"})",
         [](CaptureSettings& s) { s.microphoneDeviceID = QStringLiteral("usb-1"); }},
        {"unknown member", R"({"newerSetting": true, "gifFPS": 24})", [](CaptureSettings& s) { s.gifFPS = 24; }},
        {"same raw value, three enumerations",
         R"({"quickAccessSize": "large", "cameraSize": "large", "uploadVideoQuality": "low"})",
         [](CaptureSettings& s) {
             // "large" exists in both size enumerations, so the member that holds the text decides
             // which one it is read as.
             s.quickAccessSize = OverlaySize::large;
             s.cameraSize = CameraBubbleSize::large;
             s.uploadVideoQuality = VideoUploadQuality::low;
         }},
    };
    for (const MergeCase& c : cases) {
        CaptureSettings expected = defaults();
        // Calling an empty std::function throws, so the cases that expect plain defaults must skip
        // the call.
        if (c.expected)
            c.expected(expected);
        EXPECT_EQ(CaptureSettings::decode(bytes(c.stored)), expected) << c.name;
    }
}

TEST(CaptureSettingsTest, OneBadMemberLosesTheWholeDocument)
{
    // Types are not converted: 1 is no boolean, "15" and 15.5 are no integers, and
    // 18446744073709551615 is above the signed 64-bit maximum. Raw values match exactly, so
    // "Month" and "jpeg" fail, and null is refused for a member that is not optional. A nested
    // record with an unknown key must be complete: five flags plus "later" fail here, while six
    // flags plus "later" decode in the merge cases.
    const char* undecodable[] = {
        "not json",
        "[1, 2]",
        "true",
        R"({"quickAccessEdge": "top"})",
        R"({"historyRetention": "Month"})",
        R"({"playSounds": 1})",
        R"({"gifFPS": "15"})",
        R"({"gifFPS": 15.5})",
        R"({"gifFPS": 18446744073709551615})",
        R"({"showDockIcon": null})",
        R"({"saveFolder": ""})",
        R"({"imageFormat": "jpeg"})",
        R"({"microphoneDeviceID": 3})",
        R"({"afterScreenshot": {"showQuickAccess": true, "copyToClipboard": false, "save": false,
            "openEditor": false, "pin": false, "later": 1}})",
        R"({"afterScreenshot": {"save": 1}})",
        R"({"wallpaper": {"desktop": {}, "color": {"hex": "#000000"}}})",
        R"({"wallpaper": {"color": {}}})",
        R"({"fileNameTemplate": {"format": "x", "later": 1}})",
    };
    for (const char* stored : undecodable)
        EXPECT_FALSE(CaptureSettings::decode(bytes(stored))) << stored;
}

class StoredSettingsTest : public ::testing::Test {
protected:
    // Declared before the store because members are built in this order and destroyed in reverse:
    // the directory exists before the store gets its path and is removed only after the store is
    // gone.
    QTemporaryDir m_dir;
    Defaults m_defaults{m_dir.filePath("defaults.json")};
    const QString m_key = QString::fromLatin1(CaptureSettings::defaultsKey);
    // The qualified call is needed because this member hides the helper of the same name. It
    // returns the documents kept aside for the settings key, read from the store's own directory.
    QList<QByteArray> keptAside() const { return pelmot::test::keptAside(m_dir.path(), m_key); }
};

TEST_F(StoredSettingsTest, NothingStoredGivesTheDefaults)
{
    EXPECT_EQ(CaptureSettings::load(m_defaults), defaults());
    // The text itself would decode, with playSounds off. Getting the defaults back shows that load
    // looks for a data item and ignores the text.
    m_defaults.set(m_key, QStringLiteral("{\"playSounds\": false}"));
    EXPECT_EQ(CaptureSettings::load(m_defaults), defaults()) << "a text item is not the stored document";
}

TEST_F(StoredSettingsTest, SaveThenLoadGivesAnEqualRecord)
{
    CaptureSettings settings = defaults();
    settings.cameraDeviceID = QStringLiteral("cam");
    settings.quickAccessEdge = ScreenEdge::left;
    settings.save(m_defaults);
    EXPECT_TRUE(m_defaults.data(m_key)) << "stored as data, not text";
    EXPECT_EQ(CaptureSettings::load(m_defaults), settings);
    EXPECT_TRUE(keptAside().isEmpty());
}

TEST_F(StoredSettingsTest, UnknownMembersAreGoneAfterTheNextSave)
{
    m_defaults.set(m_key, bytes(R"({"newerSetting": true, "gifFPS": 24})"));
    const CaptureSettings loaded = CaptureSettings::load(m_defaults);
    loaded.save(m_defaults);
    // Reads the raw document from the store, because a loaded record could not show whether the
    // unknown member is still there.
    const Json stored = Json::parse(m_defaults.data(m_key)->toStdString());
    EXPECT_FALSE(stored.contains("newerSetting"));
    EXPECT_EQ(stored["gifFPS"], 24);
    EXPECT_TRUE(keptAside().isEmpty()) << "a readable document needs no backup";
}

TEST_F(StoredSettingsTest, UnreadableDocumentIsKeptAsideBeforeTheNextSave)
{
    // The edge "top" is not a known value, so the whole document is unreadable although playSounds
    // alone would decode.
    const QByteArray newer = R"({"quickAccessEdge": "top", "playSounds": false})";
    m_defaults.set(m_key, newer);

    // Loading falls back to the defaults but must leave the stored bytes in place, since they are
    // still the only copy.
    EXPECT_EQ(CaptureSettings::load(m_defaults), defaults());
    EXPECT_EQ(m_defaults.data(m_key), newer) << "loading never writes";
    EXPECT_TRUE(keptAside().isEmpty());

    CaptureSettings changed = defaults();
    changed.gifFPS = 20;
    // The old bytes have to be copied aside before they are overwritten. The record is built from
    // fresh defaults and not from the loaded one, so the backup cannot depend on anything the
    // record carries.
    changed.save(m_defaults);
    EXPECT_EQ(keptAside(), QList<QByteArray>{newer});
    EXPECT_EQ(CaptureSettings::load(m_defaults), changed);

    changed.gifFPS = 21;
    // The stored document is now readable, so this save has nothing to keep and the list stays at
    // one entry.
    changed.save(m_defaults);
    EXPECT_EQ(keptAside(), QList<QByteArray>{newer}) << "later saves leave the kept document alone";
}

TEST(SettingsCodingTest, AfterCaptureActionsNeedAllSixBooleans)
{
    // The sixth flag, upload, is missing. This decoder knows no defaults and must refuse; filling
    // in absent flags happens when CaptureSettings::decode merges the document.
    const Json fiveFlags = Json::parse(
        R"({"showQuickAccess": true, "copyToClipboard": false, "save": true, "openEditor": false, "pin": false})");
    EXPECT_FALSE(coding::decodeAfterCaptureActions(fiveFlags));
    // A value-initialised record has every flag off, unlike the default settings, which show the
    // quick access overlay.
    EXPECT_EQ(coding::encode(AfterCaptureActions{}).dump(),
              R"({"showQuickAccess":false,"copyToClipboard":false,"save":false,"openEditor":false,"pin":false,"upload":false})");
}

TEST(SettingsCodingTest, WallpaperForms)
{
    // Exactly one known key selects the form, and its payload must be an object. Unknown keys are
    // ignored, both beside the known one and inside its payload, but cannot stand in for it. A
    // colour needs "hex", which may be empty, and an image needs "_0".
    const struct {
        const char* json;
        std::optional<Wallpaper> expected;
    } cases[] = {
        {R"({"desktop": {}})", Wallpaper::desktop()},
        {R"({"desktop": {"x": 1}, "other": 2})", Wallpaper::desktop()},
        {R"({"color": {"hex": ""}})", Wallpaper::color("")},
        {R"({"color": {"hex": "#3A3F47"}})", Wallpaper::color("#3A3F47")},
        {R"({"image": {"_0": "file:///tmp/a%20b.png"}})", Wallpaper::image(QUrl::fromLocalFile("/tmp/a b.png"))},
        {R"({})", std::nullopt},
        {R"({"other": {}})", std::nullopt},
        {R"({"desktop": {}, "color": {"hex": "#000000"}})", std::nullopt},
        {R"({"desktop": true})", std::nullopt},
        {R"({"color": {}})", std::nullopt},
        {R"({"image": {"url": "file:///tmp/a.png"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = coding::decodeWallpaper(Json::parse(c.json));
        // The fallback colour equals none of the expected values, so a failed decode shows up as a
        // mismatch and the test goes on to the next case.
        if (c.expected)
            EXPECT_EQ(decoded.value_or(Wallpaper::color("wrong")), *c.expected) << c.json;
        else
            EXPECT_FALSE(decoded) << c.json;
    }
    // On its own an empty object is an error. Inside a settings document the same object is
    // accepted and keeps the default wallpaper.
    EXPECT_EQ(coding::decodeWallpaper(Json::parse("{}")).error().description,
              "Invalid number of keys found, expected one.");

    EXPECT_EQ(coding::encode(Wallpaper::desktop()).dump(), R"({"desktop":{}})");
    EXPECT_EQ(coding::encode(Wallpaper::color("#3A3F47")).dump(), R"({"color":{"hex":"#3A3F47"}})");
    EXPECT_EQ(coding::encode(Wallpaper::image(QUrl::fromLocalFile("/tmp/a b.png"))).dump(),
              R"({"image":{"_0":"file:///tmp/a%20b.png"}})");
}

TEST(SettingsCodingTest, FileNameTemplateNeedsAllFourMembersInAnyOrder)
{
    // The members come in the reverse of the order in which they are written, so decoding must go
    // by name.
    const auto decoded = coding::decodeFileNameTemplate(
        Json::parse(R"({"nextCounter": 3, "removeIllegalCharacters": false, "useUTC": true, "format": "{app}"})"));
    ASSERT_TRUE(decoded);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(*decoded, (FileNameTemplate{"{app}", true, false, 3}));
    // nextCounter is missing and is not filled in here; a template holding only some members is
    // completed only when settings are merged.
    EXPECT_FALSE(coding::decodeFileNameTemplate(
        Json::parse(R"({"format": "x", "useUTC": true, "removeIllegalCharacters": false})")));
}

} // namespace
