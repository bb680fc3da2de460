// ctest-labels: gui
#include "CaptureKit/TextRecognizer.h"
#include "Localization/L10n.h"
#include "support/ChildProcesses.h"

#include <QFont>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace pelmot;

namespace {

// Dark text on a light window background, the way it looks in a screenshot.
QImage rendered(const QStringList& lines, int pixelSize = 22)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    const int lineHeight = pixelSize * 2;
    QImage image(pixelSize * 34, lineHeight * int(lines.size()) + pixelSize * 2, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(pixelSize, pixelSize + lineHeight * (i + 1) - pixelSize / 2, lines[i]);
    return image;
}

std::expected<QString, CaptureError> recognize(const QImage& image, bool keepLineBreaks,
                                               std::optional<QStringList> languages)
{
    return QCoro::waitFor(TextRecognizer::recognize(image, keepLineBreaks, std::move(languages)));
}

const QString english = QStringLiteral("The quick brown fox jumps over the lazy dog");
const QString ukrainian = QStringLiteral("Швидка руда лисиця стрибає через собаку");

class TextRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setLanguage(AppLanguage::en);
        // Loaded models stay for the whole test unless a test says otherwise.
        TextRecognizer::setIdleEngineLifetime(std::chrono::hours(1));
    }

    // Lets the models kept by earlier tests go, with their helpers.
    static bool endIdleHelpers()
    {
        TextRecognizer::setIdleEngineLifetime(std::chrono::milliseconds(1));
        const bool ended = QTest::qWaitFor([] { return test::childProcesses().empty(); }, 30'000);
        TextRecognizer::setIdleEngineLifetime(std::chrono::hours(1));
        return ended;
    }
};

} // namespace

TEST_F(TextRecognizerTest, ReadsOneEnglishLineWithoutSeparators)
{
    EXPECT_EQ(recognize(rendered({english}), true, std::nullopt), english);
    EXPECT_EQ(recognize(rendered({english}, 13), true, QStringList{QStringLiteral("en-US")}), english)
        << "ordinary screen text size";
}

TEST_F(TextRecognizerTest, JoinsLinesByLineBreaksOrSpaces)
{
    const QStringList lines{QStringLiteral("First line of text"), QStringLiteral("Second line here"),
                            QStringLiteral("Third and last")};
    const QImage image = rendered(lines);
    EXPECT_EQ(recognize(image, true, std::nullopt), lines.join(QLatin1Char('\n')));
    EXPECT_EQ(recognize(image, false, std::nullopt), lines.join(QLatin1Char(' ')));
}

TEST_F(TextRecognizerTest, ReadsUkrainianByChoiceAndAutomatically)
{
    const QImage image = rendered({ukrainian, english});
    const QString both = ukrainian + QLatin1Char('\n') + english;
    EXPECT_EQ(recognize(rendered({ukrainian}), false, QStringList{QStringLiteral("uk-UA")}), ukrainian);
    EXPECT_EQ(recognize(image, true, std::nullopt), both);
    EXPECT_EQ(recognize(image, true, QStringList{QStringLiteral("uk-UA"), QStringLiteral("en-US")}), both);
}

TEST_F(TextRecognizerTest, AnEmptyListMeansTheDefaultLanguageNotAutomaticDetection)
{
    // English alone cannot spell Cyrillic, so the result shows which model read the line.
    const auto result = recognize(rendered({ukrainian}), false, QStringList{});
    ASSERT_TRUE(result);
    EXPECT_NE(*result, ukrainian);
    EXPECT_EQ(recognize(rendered({english}), false, QStringList{}), english);
}

TEST_F(TextRecognizerTest, NoTextIsAnEmptyResultAndAnUnknownLanguageAnError)
{
    QImage blank(64, 32, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(recognize(blank, true, std::nullopt), QString());
    EXPECT_EQ(recognize(QImage(), true, std::nullopt), QString());

    const auto unknown = recognize(rendered({english}), true, QStringList{QStringLiteral("de-DE")});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Text recognition isn’t available for the language “de-DE”.");
}

TEST_F(TextRecognizerTest, RecognitionRunsOffTheMainThread)
{
    // The event loop keeps turning while the caller waits for the text.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    const auto result = recognize(rendered({english, english, english}), true, std::nullopt);
    timer.stop();
    ASSERT_TRUE(result);
    EXPECT_GT(ticks, 2);
}

TEST_F(TextRecognizerTest, OffersTheInstalledLanguages)
{
    EXPECT_EQ(TextRecognizer::supportedRecognitionLanguages(),
              QStringList({QStringLiteral("en-US"), QStringLiteral("uk-UA")}));
}

// The engine and its models live in a helper process, which ends once idle, and with it all the
// memory they took.
TEST_F(TextRecognizerTest, IdleModelsAreLetGoWithTheirHelperProcessAfterTheirLifetime)
{
    ASSERT_TRUE(endIdleHelpers());
    ASSERT_TRUE(recognize(rendered({english}), true, std::nullopt));
    EXPECT_TRUE(TextRecognizer::holdsLoadedModels()) << "kept for the next call";
    EXPECT_EQ(test::childProcesses().size(), 1u) << "the models are held by a helper";

    TextRecognizer::setIdleEngineLifetime(std::chrono::milliseconds(50));
    EXPECT_TRUE(QTest::qWaitFor([] { return !TextRecognizer::holdsLoadedModels(); }, 30'000));
    EXPECT_TRUE(test::childProcesses().empty()) << "the helper ended and was reaped";

    // Letting them go costs the next call a load, not its result.
    EXPECT_EQ(recognize(rendered({english}), true, std::nullopt), english);
}

TEST_F(TextRecognizerTest, PreparingLoadsTheHelperThatTheNextRecognitionUses)
{
    ASSERT_TRUE(endIdleHelpers());
    TextRecognizer::prepare(QStringList{QStringLiteral("uk-UA")});
    ASSERT_TRUE(QTest::qWaitFor([] { return TextRecognizer::holdsLoadedModels(); }, 30'000));
    const std::vector<pid_t> prepared = test::childProcesses();
    EXPECT_EQ(recognize(rendered({ukrainian}), true, QStringList{QStringLiteral("uk-UA")}), ukrainian);
    EXPECT_EQ(test::childProcesses(), prepared);
}

TEST_F(TextRecognizerTest, AHelperThatDiesIsAFailureOfItsCallAloneAndTheNextCallWorks)
{
    ASSERT_TRUE(endIdleHelpers());
    auto running = TextRecognizer::recognize(rendered(QStringList(24, english)), true, std::nullopt);
    std::vector<pid_t> helpers;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(helpers = test::childProcesses()).empty(); }, 30'000));
    ::kill(helpers.front(), SIGKILL);
    const auto failed = QCoro::waitFor(running);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Text recognition failed.");
    EXPECT_TRUE(test::childProcesses().empty()) << "the dead helper was reaped, not kept for the next call";

    EXPECT_EQ(recognize(rendered({english}), true, std::nullopt), english);
}

TEST_F(TextRecognizerTest, TheApplicationsSharedPoolIsFreeWhileRecognitionRuns)
{
    // The application joins its shared pool when it ends; a quit must not wait for a recognition.
    const QImage page = rendered({english, english, english, english});
    // Drawing the page may have lent work to the pool, whose threads count as busy a moment after
    // it is done: only the recognition may keep the pool busy from here on.
    QThreadPool::globalInstance()->waitForDone();
    auto running = TextRecognizer::recognize(page, true, std::nullopt);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    EXPECT_EQ(QCoro::waitFor(running), QStringList(4, english).join(QLatin1Char('\n')));
}

