/*
 * Reads and writes the whole settings record as one JSON document in the user defaults.
 * visitFields walks the fields for both directions, with Encoder filling a JSON object and Decoder
 * filling a record. Loading lays the stored document over the encoded defaults and decodes the
 * result, so members the document lacks get their default. Decoding is all or nothing: one
 * unreadable field rejects the document, and load then returns plain defaults. save sets such a
 * document aside before replacing it.
 */
#include "CaptureKit/CaptureSettings.h"

#include "CaptureKit/SettingsCoding.h"
#include "Platform/Defaults.h"

#include <QDir>

namespace pelmot {

namespace {
using coding::Decoded;
using coding::DecodingError;
using coding::Json;

// The one list of stored names: encoding, decoding and the member order all come from here.
template <typename Settings, typename Visitor>
void visitFields(Settings& s, Visitor&& v)
{
    // Settings is const when encoding and mutable when decoding, so one list serves both. A field
    // missing from this list is neither stored nor loaded and stays at its default after a load.
    // Changing a key has the same effect on values already stored under the old one: the decoder
    // no longer asks for them.
    v("playSounds", s.playSounds);
    v("showMenuBarIcon", s.showMenuBarIcon);
    v("showDockIcon", s.showDockIcon);
    v("hideDesktopIconsWhileCapturing", s.hideDesktopIconsWhileCapturing);
    v("afterScreenshot", s.afterScreenshot);
    v("afterRecording", s.afterRecording);
    v("saveFolder", s.saveFolder);
    v("wallpaper", s.wallpaper);
    v("quickAccessEdge", s.quickAccessEdge);
    v("quickAccessScreen", s.quickAccessScreen);
    v("quickAccessSize", s.quickAccessSize);
    v("quickAccessAutoClose", s.quickAccessAutoClose);
    v("quickAccessAutoCloseSeconds", s.quickAccessAutoCloseSeconds);
    v("quickAccessAutoCloseAction", s.quickAccessAutoCloseAction);
    v("quickAccessCloseAfterDragging", s.quickAccessCloseAfterDragging);
    v("quickAccessAskForDestination", s.quickAccessAskForDestination);
    v("imageFormat", s.imageFormat);
    v("scaleRetinaTo1x", s.scaleRetinaTo1x);
    v("convertToSRGB", s.convertToSRGB);
    v("windowShadow", s.windowShadow);
    v("windowOnWallpaper", s.windowOnWallpaper);
    v("windowPadding", s.windowPadding);
    v("addFrameBorder", s.addFrameBorder);
    v("freezeScreen", s.freezeScreen);
    v("showMagnifier", s.showMagnifier);
    v("crosshairLines", s.crosshairLines);
    v("showCursorInScreenshots", s.showCursorInScreenshots);
    v("rememberLastSelection", s.rememberLastSelection);
    v("selfTimerSeconds", s.selfTimerSeconds);
    v("videoFPS", s.videoFPS);
    v("videoCodec", s.videoCodec);
    v("maxVideoResolution", s.maxVideoResolution);
    v("scaleRetinaVideosTo1x", s.scaleRetinaVideosTo1x);
    v("showCursorInRecordings", s.showCursorInRecordings);
    v("highlightClicks", s.highlightClicks);
    v("showKeystrokes", s.showKeystrokes);
    v("recordSystemAudio", s.recordSystemAudio);
    v("recordMicrophone", s.recordMicrophone);
    v("microphoneDeviceID", s.microphoneDeviceID);
    v("recordCamera", s.recordCamera);
    v("monoAudio", s.monoAudio);
    v("dimScreenWhileRecording", s.dimScreenWhileRecording);
    v("showRecordingTime", s.showRecordingTime);
    v("showRecordingControls", s.showRecordingControls);
    v("showCountdown", s.showCountdown);
    v("rememberLastRecordingArea", s.rememberLastRecordingArea);
    v("gifFPS", s.gifFPS);
    v("gifMaxWidth", s.gifMaxWidth);
    v("clickHighlightColor", s.clickHighlightColor);
    v("cameraDeviceID", s.cameraDeviceID);
    v("cameraSize", s.cameraSize);
    v("cameraShape", s.cameraShape);
    v("mixAudioTracks", s.mixAudioTracks);
    v("transcribeRecordings", s.transcribeRecordings);
    v("compressVideosBeforeUpload", s.compressVideosBeforeUpload);
    v("uploadVideoResolution", s.uploadVideoResolution);
    v("uploadVideoQuality", s.uploadVideoQuality);
    v("cloudQuality", s.cloudQuality);
    v("cloudCopyDirectLink", s.cloudCopyDirectLink);
    v("cloudCopyLink", s.cloudCopyLink);
    v("cloudShowRecentUploads", s.cloudShowRecentUploads);
    v("cloudAskForOptions", s.cloudAskForOptions);
    v("fileNameTemplate", s.fileNameTemplate);
    v("askForNameAfterCapture", s.askForNameAfterCapture);
    v("retinaSuffix", s.retinaSuffix);
    v("clipboardMode", s.clipboardMode);
    v("ocrLanguage", s.ocrLanguage);
    v("historyRetention", s.historyRetention);
    v("allowURLCommands", s.allowURLCommands);
    v("ocrKeepLineBreaks", s.ocrKeepLineBreaks);
    v("pinnedRoundedCorners", s.pinnedRoundedCorners);
    v("pinnedShadow", s.pinnedShadow);
    v("pinnedBorder", s.pinnedBorder);
}

// Writes each field under its key, picking the JSON form by the field's type. It holds a reference
// to the object, so the temporary passed by encodeJson still fills the caller's json.
struct Encoder {
    Json& out;

    void operator()(const char* key, bool value) { out[key] = value; }
    void operator()(const char* key, std::int64_t value) { out[key] = value; }
    void operator()(const char* key, const std::optional<QString>& value)
    {
        // Absent texts are left out, never written as null.
        if (value)
            out[key] = coding::toStd(*value);
    }
    void operator()(const char* key, const QUrl& value) { out[key] = coding::urlText(value); }
    void operator()(const char* key, ImageFormat value) { out[key] = coding::toStd(ImageFormats::rawValue(value)); }
    template <OptionEnumeration E>
    void operator()(const char* key, E value)
    {
        out[key] = coding::toStd(rawValue(value));
    }
    void operator()(const char* key, const AfterCaptureActions& value) { out[key] = coding::encode(value); }
    void operator()(const char* key, const Wallpaper& value) { out[key] = coding::encode(value); }
    void operator()(const char* key, const FileNameTemplate& value) { out[key] = coding::encode(value); }
};

// Reads fields in declaration order; the first failure wins and the rest are skipped.
struct Decoder {
    const Json& in;
    // Set by the first failure; each operator tests it before reading, so the error of an earlier
    // field is never overwritten.
    std::optional<DecodingError> error;

    template <typename T>
    void take(Decoded<T> decoded, T& field)
    {
        if (!decoded)
            error = decoded.error();
        else
            field = std::move(*decoded);
    }

    // The parameters are plain references, so a field binds only to the overload of its exact
    // type; a new type without one fails to compile.
    void operator()(const char* key, bool& field)
    {
        if (!error)
            take(coding::boolean(in, key), field);
    }
    void operator()(const char* key, std::int64_t& field)
    {
        if (!error)
            take(coding::integer(in, key), field);
    }
    // An absent text has no member in the encoded defaults either, so merging does not supply this
    // key and it may be missing here.
    void operator()(const char* key, std::optional<QString>& field)
    {
        if (!error)
            take(coding::optional(in, key, coding::string), field);
    }
    void operator()(const char* key, QUrl& field)
    {
        if (!error)
            take(coding::url(in, key), field);
    }
    void operator()(const char* key, ImageFormat& field)
    {
        if (!error)
            take(coding::imageFormat(in, key), field);
    }
    template <OptionEnumeration E>
    void operator()(const char* key, E& field)
    {
        if (!error)
            take(coding::option<E>(in, key), field);
    }
    template <typename T>
    void nested(const char* key, T& field, Decoded<T> (*decode)(const Json&))
    {
        if (error)
            return;
        const auto it = in.find(key);
        // Merging supplies a missing key from the defaults, but a stored null replaces the default
        // and ends up here as an error.
        if (it == in.end() || it->is_null()) {
            error = DecodingError{std::string("No value associated with key \"") + key + "\""};
            return;
        }
        take(decode(*it), field);
    }
    void operator()(const char* key, AfterCaptureActions& field) { nested(key, field, coding::decodeAfterCaptureActions); }
    void operator()(const char* key, Wallpaper& field) { nested(key, field, coding::decodeWallpaper); }
    void operator()(const char* key, FileNameTemplate& field) { nested(key, field, coding::decodeFileNameTemplate); }
};

std::optional<Json> encodeJson(const CaptureSettings& settings)
{
    try {
        Json json = Json::object();
        visitFields(settings, Encoder{json});
        return json;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<CaptureSettings> decodeJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // The default folder only satisfies the constructor; decoding overwrites it with the merged
    // value.
    CaptureSettings settings(CaptureSettings::defaultSaveFolder());
    Decoder decoder{json, std::nullopt};
    // Passed as a named object and taken by reference, so that its error can be read afterwards.
    visitFields(settings, decoder);
    if (decoder.error)
        return std::nullopt;
    return settings;
}

// A stored nested object is completed from the default's object only when it holds nothing the
// default lacks; otherwise it stands for itself (a wallpaper "color" replaces "desktop" whole).
Json merge(const Json& base, const Json& stored)
{
    // Stored members win over those of the base. With a base of {"a":{"x":1,"y":2}}, a stored
    // {"a":{"x":5}} gives {"a":{"x":5,"y":2}}, while {"a":{"z":3}} replaces the whole inner
    // object, because the base has no z. Stored top-level keys unknown to the base are kept, and
    // the decoder simply never asks for them.
    Json result = base;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const auto baseMember = base.find(it.key());
        const Json& storedValue = it.value();
        bool merges = storedValue.is_object() && baseMember != base.end() && baseMember->is_object();
        if (merges) {
            for (auto inner = storedValue.begin(); inner != storedValue.end() && merges; ++inner)
                merges = baseMember->contains(inner.key());
        }
        result[it.key()] = merges ? merge(*baseMember, storedValue) : storedValue;
    }
    return result;
}

// Readable means a byte array that decodes as a whole, by the same decode that load uses. save
// relies on the answer to tell whether the old document has to be kept aside.
bool isReadableDocument(const QVariant& stored)
{
    return stored.typeId() == QMetaType::QByteArray && CaptureSettings::decode(stored.toByteArray()).has_value();
}
} // namespace

CaptureSettings::CaptureSettings(QUrl saveFolder)
    : saveFolder(std::move(saveFolder))
{
}

QUrl CaptureSettings::defaultSaveFolder()
{
    return QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Desktop"));
}

// dump throws on text that is not valid UTF-8, and that failure also gives the empty result.
// Success never looks like it, since even an object without members is written as {}.
QByteArray CaptureSettings::encode() const
{
    const auto json = encodeJson(*this);
    if (!json)
        return {};
    try {
        return QByteArray::fromStdString(json->dump());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

std::optional<CaptureSettings> CaptureSettings::decode(const QByteArray& bytes)
{
    const auto stored = coding::parse(bytes);
    if (!stored || !stored->is_object())
        return std::nullopt;
    // The defaults go through the same encoder, so both sides of the merge use the same keys and
    // forms.
    const auto defaults = encodeJson(CaptureSettings(defaultSaveFolder()));
    if (!defaults)
        return std::nullopt;
    return decodeJson(merge(*defaults, *stored));
}

CaptureSettings CaptureSettings::load(const platform::Defaults& defaults)
{
    // A missing value and one that does not decode end alike at the defaults; the caller is not
    // told which.
    if (const auto bytes = defaults.data(QString::fromLatin1(defaultsKey)))
        if (auto decoded = decode(*bytes))
            return std::move(*decoded);
    return CaptureSettings(defaultSaveFolder());
}

void CaptureSettings::save(platform::Defaults& defaults) const
{
    const QByteArray bytes = encode();
    if (bytes.isEmpty())
        return;
    const QString key = QString::fromLatin1(defaultsKey);
    const QVariant previous = defaults.value(key);
    // Equal bytes skip the readability test. In the condition below the order counts:
    // keepValueAside comes last, so it runs only for a value that is present, different and
    // unreadable, and an empty answer from it ends the save.
    const bool unchanged = previous.typeId() == QMetaType::QByteArray && previous.toByteArray() == bytes;
    // Settings a newer version wrote must survive a run of this one.
    if (previous.isValid() && !unchanged && !isReadableDocument(previous) && defaults.keepValueAside(key).isEmpty())
        return;
    defaults.set(key, bytes);
}

} // namespace pelmot
