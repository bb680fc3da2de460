// ctest-labels: gui
// A program of its own: recognition engines are kept for the life of the process once loaded, so
// only a process that has loaded none can find its recognition data missing.
#include "AnnotateEditor/TextRecognizer.h"
#include "Localization/L10n.h"

#include <QPainter>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace pelmot;

TEST(TextRecognizerWithoutDataTest, MissingRecognitionDataIsAFailureNotAnImageWithoutText)
{
    L10n::setLanguage(AppLanguage::en);
    const QTemporaryDir emptyDataFolder;
    ASSERT_TRUE(emptyDataFolder.isValid());
    qputenv("TESSDATA_PREFIX", emptyDataFolder.path().toLocal8Bit());

    QImage image(400, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawText(20, 40, QStringLiteral("mail jane.doe@example.com"));
    }
    const auto text = QCoro::waitFor(TextRecognizer::analyze(image));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "Text recognition isn’t available.");
}
