#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pelmot {

// The records the cloud service answers with, as the rest of the application reads them. Time
// stamps stay the server's text: the client neither parses nor compares them.

// The signed-in account.
struct CloudUser {
    qint64 id = 0;
    QString name;
    QString email;
    QString initials;
    std::optional<QString> avatarUrl;
    // Hex text such as "#3366FF".
    std::optional<QString> color;
    bool operator==(const CloudUser&) const = default;
};

// The account's storage use.
struct CloudUsage {
    qint64 usedBytes = 0;
    qint64 quotaBytes = 0;
    QString plan;
    bool operator==(const CloudUsage&) const = default;
};

// One uploaded item; later requests address it by `id`.
struct CloudMedia {
    qint64 id = 0;
    QString slug;
    QString name;
    // "screenshot", "gif", or any other word for a video.
    QString kind;
    qint64 size = 0;
    qint64 views = 0;
    QString createdAt;
    std::optional<QString> expiresAt;
    QString privacy;
    QStringList tags;
    QString shareUrl;
    QString rawUrl;
    QString downloadUrl;
    std::optional<QString> thumbnailUrl;
    bool operator==(const CloudMedia&) const = default;
};

// The share options of one upload; sent as query items and a header, never as JSON.
struct CloudUploadOptions {
    std::optional<QString> name{};
    QStringList tags{};
    std::optional<QString> privacy{};
    std::optional<QString> password{};
    std::optional<qint64> expiresInDays{};
    // Seconds of a video.
    std::optional<double> duration{};
    bool operator==(const CloudUploadOptions&) const = default;
};

} // namespace pelmot
