#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace pelmot {

// The newest release as the update feed describes it.
struct UpdateRelease {
    QString version;
    qint64 build = 0;
    QString notes;
    std::optional<QString> notesEn;
    std::optional<QString> date;
    std::optional<qint64> size;
    QString sha256;
    QString url;
    // Base64 of the detached Ed25519 signature over the archive. Optional in the record so that a
    // feed without it still reads; such a release is refused as unsigned when it is downloaded.
    std::optional<QString> signature;

    bool operator==(const UpdateRelease&) const = default;

    // Members not named above are ignored; a missing required member, a member of the wrong kind
    // or a body that is no JSON object is an error whose text describes it.
    static std::expected<UpdateRelease, QString> decode(const QByteArray& body);
    QByteArray encode() const;
};

} // namespace pelmot
