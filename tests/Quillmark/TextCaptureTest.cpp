// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/TextCapture.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// A frozen screen of 800 × 300 points showing `lines`, so that recognition reads a picture as
// the overlay froze it.
std::vector<Backdrop> frozenScreen(const QStringList& lines)
{
    // One pixel per point: the image has the same 800 × 300 as the backdrop's rectangle below.
    QImage image(800, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Baselines fall at 90, 170 and 250, so up to three lines fit in the height of 300. With no
    // lines the screen stays plain white.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(40, 90 + i * 80, lines[i]);
    // The painter has to let go of the image before it is copied into the backdrop.
    painter.end();
    return {Backdrop{Rect(0, 0, 800, 300), image}};
}

// Runs TextCapture::recognize with services whose toasts, sounds and errors are recorded in lists
// instead of reaching the user.
class TextCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard defaults outlast a single test, so the settings are reset before each one.
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        services.toast = [this](const QString& message, const QString&) { toasts.append(message); };
        services.playSound = [this](Sounds::Event event) { sounds.append(event); };
        services.present = [this](const CaptureError& error) { errors.append(error.message); };
    }

    // Starts the coroutine and waits until it reports its end, so that a test can read the
    // clipboard and the lists right after the call.
    void recognize(std::vector<Backdrop> frozen, std::optional<bool> keepLineBreaks)
    {
        bool done = false;
        // The lambda captures nothing and takes all it needs as parameters: these are kept in the
        // coroutine's frame, while captures would go with the temporary lambda at the end of this
        // statement.
        [](auto* self, std::vector<Backdrop> f, std::optional<bool> keep, bool& finished) -> QCoro::Task<> {
            co_await TextCapture::recognize(Rect(0, 0, 800, 300), f, keep, *self->settings, self->services);
            finished = true;
        }(this, std::move(frozen), keepLineBreaks, done);
        ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60)));
    }

    std::unique_ptr<SettingsStore> settings;
    CaptureServices services = CaptureServices::standard();
    QStringList toasts;
    QList<Sounds::Event> sounds;
    QStringList errors;
};

TEST_F(TextCaptureTest, RecognisedLinesGoToTheClipboardWithOrWithoutLineBreaks)
{
    const auto screen = frozenScreen({QStringLiteral("Hello capture world"), QStringLiteral("Second line here")});
    // An explicit choice is paired with the opposite setting, which shows that the choice wins.
    // Without a choice the setting decides.
    const struct {
        std::optional<bool> keep;
        bool setting;
        QString text;
    } cases[] = {
        {true, false, QStringLiteral("Hello capture world\nSecond line here")},
        {false, true, QStringLiteral("Hello capture world Second line here")},
        {std::nullopt, true, QStringLiteral("Hello capture world\nSecond line here")},
        {std::nullopt, false, QStringLiteral("Hello capture world Second line here")},
    };
    for (const auto& c : cases) {
        settings->modify([&](CaptureSettings& s) { s.ocrKeepLineBreaks = c.setting; });
        // Toasts are compared case by case, but sounds add up over the loop, hence the four
        // expected after it.
        toasts.clear();
        recognize(screen, c.keep);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
        EXPECT_EQ(toasts, (QStringList{L("Recognizing text…"), L("Text has been copied")}))
            << toasts.join(u'|').toStdString();
    }
    EXPECT_EQ(sounds.count(Sounds::Event::text), 4);
}

TEST_F(TextCaptureTest, NothingRecognisedShowsItsToastAndLeavesTheClipboardAlone)
{
    // A known text, so that an emptied or overwritten clipboard would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    recognize(frozenScreen({}), std::nullopt);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
    EXPECT_EQ(toasts, (QStringList{L("Recognizing text…"), L("No text found")}));
    EXPECT_TRUE(sounds.isEmpty());
}

} // namespace
