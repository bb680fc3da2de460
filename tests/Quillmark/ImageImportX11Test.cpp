// ctest-labels: x11
// The clipboard's two commands on the real X clipboard, held by another program.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/CompressedDrawing.h"
#include "support/ProcessMemory.h"
#include "support/TestEnvironment.h"
#include "support/EncodedPicture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Another program holding the clipboard, offering `bytes` as `type` and nothing else, until it is
// destroyed.
class OutsideOwner {
public:
    OutsideOwner(const QString& type, const QByteArray& bytes) : m_type(type)
    {
        // In the foreground xclip stays this process's child while it holds the clipboard.
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"), type, QStringLiteral("-i")});
        m_xclip.write(bytes);
        m_xclip.closeWriteChannel();
    }
    ~OutsideOwner()
    {
        m_xclip.kill();
        m_xclip.waitForFinished();
    }
    bool holdsClipboard() const
    {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard->mimeData();
        return !clipboard->ownsClipboard() && data && data->formats().contains(m_type);
    }

private:
    QString m_type;
    QProcess m_xclip;
};

class ImageImportX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        coordinator->services().beep = [this] { ++beeps; };
    }
    void TearDown() override { coordinator.reset(); }

    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    int beeps = 0;
};

// A drawing on the clipboard, whatever it is called there, is refused from its headers: decoding
// the 600 000 squares takes seconds and hundreds of megabytes. Qt also offers another program's
// picture in decoded form, decoding whatever it finds; that form is only ever taken from ourselves.
TEST_F(ImageImportX11Test, AnotherProgramsDrawingIsRefusedByBothCommandsWithoutBeingDecoded)
{
    // Our own picture, held decoded, comes in as it is. It goes first: once another program has
    // held the clipboard, taking it back needs a time stamp later than that program's.
    QImage own(40, 10, QImage::Format_RGB32);
    own.fill(Qt::yellow);
    QGuiApplication::clipboard()->setImage(own);
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    coordinator->perform(AppCommand::pinFromClipboard);
    ASSERT_EQ(coordinator->pins().windows().size(), 1);
    EXPECT_EQ(coordinator->pins().windows()[0]->image().size(), QSize(40, 10));

    const QByteArray compressed = compressedDrawing(600'000);
    const struct {
        QString type;
        QByteArray bytes;
    } offers[] = {
        {QStringLiteral("image/png"), compressed},
        {QStringLiteral("image/jpeg"), compressed},
        {QStringLiteral("image/svg+xml"), plainDrawing(600'000)},
    };
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.type.toStdString());
        const OutsideOwner owner(offer.type, offer.bytes);
        ASSERT_TRUE(waitUntil([&] { return owner.holdsClipboard(); }));
        for (const AppCommand command : {AppCommand::pinFromClipboard, AppCommand::openFromClipboard}) {
            SCOPED_TRACE(int(command));
            const int beepsBefore = beeps;
            ASSERT_TRUE(resetPeakResidentMemory());
            const qint64 residentBefore = memoryFigureKB("VmHWM");
            QElapsedTimer clock;
            clock.start();
            coordinator->perform(command);
            // Refusing takes a few milliseconds and decoding over ten seconds; the bound leaves a
            // loaded machine room for the transfer between the two programs.
            EXPECT_LT(clock.elapsed(), 3000);
            if (residentMemoryIsMeaningful) {
                EXPECT_LT(memoryFigureKB("VmHWM") - residentBefore, 200 * 1024) << "kilobytes";
            }
            EXPECT_EQ(beeps, beepsBefore + 1) << "nothing to use";
        }
    }
    EXPECT_EQ(coordinator->pins().windows().size(), 1);
    EXPECT_TRUE(history.allMedia().isEmpty());

    // A picture from another program still comes in.
    const OutsideOwner owner(QStringLiteral("image/png"), encodedPicture(QSize(30, 20), Qt::darkGreen));
    ASSERT_TRUE(waitUntil([&] { return owner.holdsClipboard(); }));
    coordinator->perform(AppCommand::pinFromClipboard);
    ASSERT_EQ(coordinator->pins().windows().size(), 2);
    EXPECT_EQ(coordinator->pins().windows()[1]->image().size(), QSize(30, 20));
    EXPECT_EQ(beeps, 6);
}

} // namespace
