/*
 * Turns the bytes of the update feed into an UpdateRelease and back. Decoding reads all members
 * first and looks for errors afterwards, so the struct is built from values that have all been
 * read. An error takes two paths: its detail goes to the log, and one localized sentence goes back
 * to the caller.
 */
#include "Quillmark/Onboarding/UpdateRelease.h"

#include "CaptureKit/RecordCoding.h"
#include "Localization/L10n.h"
#include "Platform/Logging.h"

namespace pelmot {

namespace {
using coding::Json;

// The decoder's detail is for the log; the person reads one sentence in the interface language.
QString describe(const coding::DecodingError& error)
{
    qCWarning(lcShell) << "the update feed could not be read:" << coding::fromStd(error.description);
    return L("The update feed could not be read.");
}
} // namespace

std::expected<UpdateRelease, QString> UpdateRelease::decode(const QByteArray& body)
{
    const auto json = coding::parse(body);
    if (!json || !json->is_object())
        return std::unexpected(describe({"the answer is not a JSON object"}));

    auto version = coding::string(*json, "version");
    auto build = coding::integer(*json, "build");
    auto notes = coding::string(*json, "notes");
    auto notesEn = coding::optional(*json, "notes_en", &coding::string);
    auto date = coding::optional(*json, "date", &coding::string);
    auto size = coding::optional(*json, "size", &coding::integer);
    auto sha256 = coding::string(*json, "sha256");
    auto url = coding::string(*json, "url");
    auto signature = coding::optional(*json, "signature", &coding::string);
    // The list keeps the order of the reads above, and its first error wins: with both version and
    // url missing, the log gets the error of version. The dereferences in the return below rely on
    // this loop, so a new member needs its entry here too.
    for (const coding::DecodingError* error :
         {version ? nullptr : &version.error(), build ? nullptr : &build.error(), notes ? nullptr : &notes.error(),
          notesEn ? nullptr : &notesEn.error(), date ? nullptr : &date.error(), size ? nullptr : &size.error(),
          sha256 ? nullptr : &sha256.error(), url ? nullptr : &url.error(),
          signature ? nullptr : &signature.error()}) {
        if (error)
            return std::unexpected(describe(*error));
    }
    return UpdateRelease{*version, *build, *notes, *notesEn, *date, *size, *sha256, *url, *signature};
}

QByteArray UpdateRelease::encode() const
{
    Json json = Json::object();
    json["version"] = coding::toStd(version);
    json["build"] = build;
    json["notes"] = coding::toStd(notes);
    // An absent optional leaves no member behind, not even a null.
    if (notesEn)
        json["notes_en"] = coding::toStd(*notesEn);
    if (date)
        json["date"] = coding::toStd(*date);
    if (size)
        json["size"] = *size;
    json["sha256"] = coding::toStd(sha256);
    json["url"] = coding::toStd(url);
    if (signature)
        json["signature"] = coding::toStd(*signature);
    return coding::serialize(json);
}

} // namespace pelmot
