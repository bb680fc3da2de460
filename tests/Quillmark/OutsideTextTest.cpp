// ctest-labels: gui
#include "AnnotateEditor/ToastView.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryPanelGrid.h"
#include "CaptureHistoryUI/HistoryPanelView.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "CaptureHistoryUI/HistoryStripView.h"
#include "CaptureHistoryUI/HistoryTile.h"
#include "Localization/L10n.h"
#include "Quillmark/Selection/AreaContextMenu.h"
#include "Quillmark/Settings/FolderMenu.h"
#include "Quillmark/Shared/ErrorAlert.h"
#include "Quillmark/Shared/Toast.h"
#include "Quillmark/Shell/StatusMenuView.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

// A failure shows the text, not its code units.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// What a label or tooltip shows of `text`: the text itself when taken as plain text, else what
// its markup renders to (an image becomes one object character, runs of spaces one space).
QString shown(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString shown(const QLabel* label) { return label ? shown(label->text(), label->textFormat()) : QStringLiteral("(no label)"); }

// A tooltip takes its text for markup when it looks like markup.
QString shownToolTip(const QString& tip) { return shown(tip, Qt::AutoText); }

// What a menu item or button shows of its title: a lone "&" marks the next letter as its key and
// is not shown, "&&" shows one; a menu item's shortcut column starts at a tab.
QString shownTitle(const QString& title)
{
    QString text;
    for (qsizetype i = 0; i < title.size() && title[i] != u'\t'; ++i) {
        if (title[i] == u'&' && ++i == title.size())
            break;
        text += title[i];
    }
    return text;
}

class OutsideText : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setLanguage(AppLanguage::en);
        ASSERT_TRUE(folder.isValid());
        // A picture that markup could draw, so that a sentence showing it would not show the tag.
        picture = folder.filePath(QStringLiteral("drawn.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture));
        samples = {QStringLiteral("<b>x</b>"), QStringLiteral("<img src=%1 width=120>").arg(picture), QStringLiteral("  a  "),
                   QStringLiteral("R&D\ttab")};
    }

    QTemporaryDir folder;
    QString picture;
    QStringList samples;
};

TEST_F(OutsideText, TheHistoryQuotesTheSearchAsTyped)
{
    CaptureHistoryStore store;
    store.replaceAll({CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/captures/shot.png")), QDateTime::currentDateTime())});
    HistoryStripServices services;
    HistoryStripModel model;
    model.setStore(&store);
    HistoryStripView strip(model, services);
    HistoryPanelView panel(store, [](const CaptureMedia&) {}, services);
    for (const QString& query : samples) {
        store.setQuery(query);
        const std::optional<QString> sentence = store.localizedEmptyMessage();
        ASSERT_TRUE(sentence && sentence->contains(query)) << query.toStdString();
        EXPECT_EQ(strip.emptyMessage(), *sentence);
        const QList<QLabel*> labels = strip.findChildren<QLabel*>();
        const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == *sentence; });
        EXPECT_EQ(shown(label == labels.end() ? nullptr : *label), *sentence) << "strip, " << query.toStdString();
        EXPECT_EQ(shown(panel.emptyLabel()), *sentence) << "panel, " << query.toStdString();
    }
}

TEST_F(OutsideText, AppAndWindowNamesStandAsTheyCameInTheTilesToolTip)
{
    for (const QString& name : samples) {
        CaptureHistoryStore store;
        store.replaceAll({CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/captures/shot.png")), QDateTime::currentDateTime(),
                                       AppMetadata{.app = name, .window = name, .bundleID = {}, .bundleURL = {}})});
        HistoryStripServices services;
        HistoryPanelView panel(store, [](const CaptureMedia&) {}, services);
        ASSERT_EQ(panel.grid()->tiles().size(), 1);
        EXPECT_EQ(shownToolTip(panel.grid()->tiles()[0]->toolTip()), name + QStringLiteral(" — ") + name) << name.toStdString();
    }
}

TEST_F(OutsideText, ToastsAndTheErrorAlertShowTheMessageAsWritten)
{
    for (const QString& message : samples) {
        QPointer<QWidget> toast = Toast::show(message, QStringLiteral("doc.on.clipboard"));
        ASSERT_TRUE(toast);
        EXPECT_EQ(shown(toast->findChild<QLabel*>(QStringLiteral("ToastMessage"))), message) << message.toStdString();
        toast->close();

        ToastView editorToast;
        editorToast.show(message);
        EXPECT_EQ(shown(editorToast.findChild<QLabel*>()), message) << message.toStdString();

        QString alertTitle;
        QString alertMessage;
        // The alert waits for an answer; this reads it and answers once it is up.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert || alert->objectName() != QStringLiteral("CaptureFailedAlert"))
                return;
            alertTitle = shown(alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
            alertMessage = shown(alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")));
            answer.stop();
            alert->done(0);
        });
        answer.start();
        CaptureError error(message);
        error.title = message;
        ErrorAlert::present(error);
        EXPECT_EQ(alertTitle, message);
        EXPECT_EQ(alertMessage, message);
    }
}

TEST_F(OutsideText, MenusAndButtonsShowNamesWithoutTakingKeysFromThem)
{
    for (const QString& name : samples) {
        // A tab cannot stand in one line of a menu; it shows as a space.
        const QString expected = QString(name).replace(u'\t', u' ');

        QMenu menu;
        StatusMenuEntry entry;
        entry.title = name;
        StatusMenuView::populate(menu, {entry}, {}, [](StatusMenuAction, const QVariant&) {});
        ASSERT_FALSE(menu.actions().isEmpty());
        EXPECT_EQ(shownTitle(menu.actions()[0]->text()), expected) << name.toStdString();

        const QString areaTitle = AreaContextMenu::savedAreaTitle(SavedArea{QUuid::createUuid(), name, Rect(0, 0, 640, 480)});
        EXPECT_TRUE(shownTitle(areaTitle).startsWith(expected + QStringLiteral("  —  "))) << areaTitle.toStdString();

        // The button names the folder, its tooltip gives the whole path.
        const QString path = folder.filePath(QStringLiteral("in ") + name);
        FolderMenu folderMenu;
        folderMenu.setUrl(QUrl::fromLocalFile(path));
        EXPECT_EQ(shownTitle(folderMenu.text()), QString(QFileInfo(path).fileName()).replace(u'\t', u' '));
        EXPECT_EQ(shownToolTip(folderMenu.toolTip()), path);
    }
}

} // namespace
