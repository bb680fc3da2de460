// What the earlier edition left behind and a start of ours reads once: its history index, its
// stored capture settings and its preferences.
#include "CaptureKit/CaptureSettings.h"
#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/LegacyMigration.h"
#include "fuzz/MutationLoop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace pelmot;

// Runs the same bytes through three migration steps: as a history index on disk, as the stored
// capture settings, and as a whole preferences map. Each pass rewrites the index and starts a new
// defaults store, so a kept input can be replayed alone without the ones before it.
int main(int argc, char** argv)
{
    // Has to come before isolateEnvironment(), whose tree is placed under the temporary folder
    // chosen here.
    fuzz::keepFilesInMemory();
    test::isolateEnvironment();
    const QString from = QStringLiteral("/home/u/.local/share/Quillmark");
    const QString to = test::isolatedPath(QStringLiteral("Pelmot"));
    QDir().mkpath(to);
    const QString defaultsPath = test::isolatedPath(QStringLiteral("defaults.json"));
    // One seed for each step, in the order the steps run, though every step receives all of them.
    std::vector<QByteArray> seeds{
        R"([{"url":"file:///home/u/.local/share/Quillmark/media/a%20b.png","date":"2026-12-14T10:00:00Z"},)"
        R"({"url":"file:///elsewhere/c.mp4","name":"c"},{"url":5},"text",null])",
        R"({"fileNameTemplate":{"format":"Quillmark {date} {time}","counter":3},"showCursor":true})",
        R"({"QuillmarkSettings":"e30=","QuillmarkOnboardingDone":true,"list":[1,"a",null],"map":{"x":1.5}})",
    };
    std::vector<QByteArray> tokens = fuzz::jsonTokens();
    for (const char* token : {"file:///home/u/.local/share/Quillmark/", "\"url\":", "\"fileNameTemplate\":", "\"format\":",
                              "Quillmark", "/../"})
        tokens.emplace_back(token);
    const QString settingsKey = QString::fromLatin1(CaptureSettings::defaultsKey);
    return fuzz::run(argc, argv, {"legacy-migration", seeds, tokens, [&](const QByteArray& bytes) {
                                      QFile index(to + QStringLiteral("/history.json"));
                                      if (index.open(QIODevice::WriteOnly | QIODevice::Truncate))
                                          index.write(bytes);
                                      index.close();
                                      LegacyMigration::fixHistoryPaths(from, to);

                                      // Removed before the store opens on this path, so that
                                      // values saved for the previous input do not carry over.
                                      QFile::remove(defaultsPath);
                                      platform::Defaults own(defaultsPath);
                                      own.set(settingsKey, bytes);
                                      LegacyMigration::renameFileNamePrefix(own);
                                      // Taken out again so that the raw bytes stored for the
                                      // previous step are not already present when the preferences
                                      // are migrated.
                                      own.remove(settingsKey);
                                      // Bytes that are not a JSON object end up as an empty map
                                      // here, so an array or broken text still makes the call,
                                      // with nothing to migrate.
                                      LegacyMigration::migratePreferences(own, QJsonDocument::fromJson(bytes).toVariant().toMap());
                                  }});
}
