#pragma once

// Reading the cloud records and the bodies that carry them from JSON. Only .cpp files include
// this: it brings in the JSON library.

#include "CaptureKit/RecordCoding.h"
#include "Quillmark/Cloud/CloudRecords.h"

#include <QByteArray>

namespace pelmot {

// Answer to "/api/me".
struct CloudMeResponse {
    CloudUser user;
    CloudUsage usage;
    std::optional<QString> dashboardUrl;
    std::optional<QString> accountUrl;
    std::optional<QString> planUrl;
    std::optional<QString> shareBaseUrl;
    bool operator==(const CloudMeResponse&) const = default;
};

// Answer to a successful sign-in code exchange.
struct CloudAuthResponse {
    QString token;
    CloudUser user;
    bool operator==(const CloudAuthResponse&) const = default;
};

// Answer to a successful upload.
struct CloudMediaResponse {
    CloudMedia media;
    bool operator==(const CloudMediaResponse&) const = default;
};

// Answer to the recent-uploads request.
struct CloudListResponse {
    QList<CloudMedia> items;
    qint64 total = 0;
    bool operator==(const CloudListResponse&) const = default;
};

// Body of any answer whose status is not success.
struct CloudErrorResponse {
    std::optional<QString> error;
    std::optional<bool> twoFactorRequired;
    bool operator==(const CloudErrorResponse&) const = default;
};

namespace CloudCoding {

// Strict: every required key present with exactly its JSON type, optional keys missing, null or
// of their type; keys no record lists are ignored.
template <typename Record>
coding::Decoded<Record> decode(const QByteArray& body);

} // namespace CloudCoding

} // namespace pelmot
