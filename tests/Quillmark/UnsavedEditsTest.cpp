// ctest-labels: gui
#include "AnnotateEditor/Annotation.h"
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/EditorState.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Shell/UnsavedEdits.h"
#include "support/KilledAtRename.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An edited picture outlives the end it was kept at: each is listed and told of once at the next
// start, in the interface language, and the file the editor opened is never written. Killed before
// the picture is written, the next start finds nothing half done and tells of nothing.
TEST(UnsavedEditsTest, AnEditKeptAtTheEndIsListedAndToldOnceEvenWhenAKillCutsTheEndShort)
{
    L10n::setLanguage(AppLanguage::uk);
    const QString picture = isolatedPath(QStringLiteral("notes.png"));
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(picture));
    const QByteArray before = contents(picture);
    AnnotateWindowController* editor = AnnotateWindowController::open(QUrl::fromLocalFile(picture), {});
    ASSERT_TRUE(editor);
    editor->state().add(Annotation::make(Annotation::Kind::filledRectangle, Rect(10, 10, 80, 60), AnnotationStyle{}), false);
    const QString store = isolatedPath(QStringLiteral("end-defaults.json"));
    const QString kept = HistoryPersistence::mediaFolder() + QStringLiteral("/notes.png");
    // Drawn before the end's writer is forked, which has no thread but its own to draw with.
    const std::vector<UnsavedEdits::Edited> edited = UnsavedEdits::pictures();
    ASSERT_EQ(edited.size(), 1u);

    const struct {
        const char* what;
        // The rename the end is killed at (the note's); none for a whole end.
        int killedAt;
        bool listed;
    } cases[] = {{"killed as it notes the edit", 1, false}, {"a whole end", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(HistoryPersistence::folder()).removeRecursively();
        QFile::remove(store);
        const auto keep = [&] {
            platform::Defaults defaults(store);
            return UnsavedEdits::keep(edited, defaults);
        };
        if (c.killedAt) {
            ASSERT_TRUE(killedAtRename([&] { keep(); }, c.killedAt));
        } else {
            const QList<CaptureMedia> captures = keep();
            ASSERT_EQ(captures.size(), 1);
            EXPECT_EQ(captures.front().url.toLocalFile(), kept);
        }

        // The next start.
        const QList<CaptureMedia> listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
        platform::Defaults defaults(store);
        const std::optional<CaptureError> told = UnsavedEdits::takeNews(defaults);
        EXPECT_EQ(QDir(HistoryPersistence::mediaFolder()).entryList(QDir::Files | QDir::Hidden),
                  c.listed ? QStringList{QStringLiteral("notes.png")} : QStringList{});
        if (c.listed) {
            ASSERT_EQ(listed.size(), 1);
            EXPECT_EQ(listed.front().url.toLocalFile(), kept);
            EXPECT_NE(QImage(kept).pixelColor(50, 50), QColor(Qt::white)) << "the edit is in the capture";
            ASSERT_TRUE(told);
            EXPECT_EQ(told->title, QStringLiteral("Незбережені зміни збережено"));
            EXPECT_TRUE(told->message.startsWith(QStringLiteral("Pelmot закрито, коли в «notes.png» були незбережені зміни.")))
                << told->message.toStdString();
        } else {
            EXPECT_TRUE(listed.isEmpty());
            EXPECT_FALSE(told) << "nothing was kept to tell of";
        }
        EXPECT_FALSE(UnsavedEdits::takeNews(defaults)) << "told once";
        EXPECT_EQ(contents(picture), before) << "the opened file is left as it was";
    }
    editor->window()->closeNow();
    platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
}

} // namespace
