#include "CaptureKit/TextRecognitionHelper.h"

#include "CaptureKit/TextRecognitionMessages.h"
#include "Platform/HelperProcess.h"

#include <QPainter>

#include <omp.h>

#include <tesseract/baseapi.h>
#include <tesseract/capi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <string>
#include <vector>

namespace pelmot::TextRecognitionHelper {

using TextRecognizer::RecognizedLine;

namespace {

// Screen text is small; the engine reads it far more reliably when its letters are at least
// twice the size, at the cost of time that stays moderate below this many pixels.
constexpr qint64 upscaleBelowPixels = 4'000'000;
constexpr int screenDotsPerInch = 96;

// Deleted by the library itself: the iterator's destructor is inline, and its inline copy would
// refer to the library's data, which keeps the library from loading only when it is first used.
struct IteratorDeleter {
    void operator()(tesseract::ResultIterator* iterator) const { TessResultIteratorDelete(iterator); }
};
using ResultIteratorPointer = std::unique_ptr<tesseract::ResultIterator, IteratorDeleter>;

// Grey pixels on white: transparent areas would otherwise read as black.
QImage preparedForEngine(const QImage& image, int& dotsPerInch)
{
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    dotsPerInch = screenDotsPerInch;
    if (qint64(image.width()) * image.height() * 4 <= upscaleBelowPixels) {
        opaque = opaque.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        dotsPerInch *= 2;
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

std::vector<RecognizedLine> readLines(tesseract::TessBaseAPI& engine)
{
    std::vector<RecognizedLine> lines;
    ResultIteratorPointer iterator(engine.GetIterator());
    if (!iterator)
        return lines;
    do {
        const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        QString line = QString::fromUtf8(text.get());
        // The engine ends every line with its own line break; that is layout, not text.
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines.push_back({line, Rect::null(), {}});
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

// The engine measures in pixels of its own copy, `scale` of which make one pixel of the caller's.
Rect boxInImage(const tesseract::ResultIterator& iterator, tesseract::PageIteratorLevel level, double scale)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!iterator.BoundingBox(level, &left, &top, &right, &bottom))
        return Rect::null();
    return Rect(left / scale, top / scale, (right - left) / scale, (bottom - top) / scale);
}

std::vector<RecognizedLine> readLineBoxes(tesseract::TessBaseAPI& engine, double scale)
{
    std::vector<RecognizedLine> lines;
    ResultIteratorPointer iterator(engine.GetIterator());
    if (!iterator || iterator->Empty(tesseract::RIL_SYMBOL))
        return lines;
    do {
        // Pictures and rules found by the layout analysis are not text, whatever the engine
        // makes of them.
        if (!PTIsTextType(iterator->BlockType()))
            continue;
        if (lines.empty() || iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.push_back({QString(), boxInImage(*iterator, tesseract::RIL_TEXTLINE, scale), {}});
        } else if (iterator->IsAtBeginningOf(tesseract::RIL_WORD)) {
            lines.back().text += QLatin1Char(' ');
            lines.back().characterBoxes.push_back(Rect::null());
        }
        const std::unique_ptr<char[]> symbol(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!symbol)
            continue;
        const QString text = QString::fromUtf8(symbol.get());
        const Rect box = boxInImage(*iterator, tesseract::RIL_SYMBOL, scale);
        lines.back().text += text;
        lines.back().characterBoxes.insert(lines.back().characterBoxes.end(), text.size(), box);
    } while (iterator->Next(tesseract::RIL_SYMBOL));
    return lines;
}

// The engine for one set of languages, loaded at the first request that needs it. Loading takes
// far longer than reading a screenshot, which is why the helper outlives a single request.
class Engine {
public:
    tesseract::TessBaseAPI* forLanguages(const std::string& languages)
    {
        if (m_engine && languages == m_languages)
            return m_engine.get();
        m_engine = std::make_unique<tesseract::TessBaseAPI>();
        m_languages = languages;
        if (m_engine->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
            m_engine.reset();
            return nullptr;
        }
        m_engine->SetVariable("debug_file", "/dev/null");
        return m_engine.get();
    }

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_engine;
    std::string m_languages;
};

RecognitionReply recognized(tesseract::TessBaseAPI& engine, const RecognitionRequest& request)
{
    RecognitionReply reply;
    reply.outcome = RecognitionOutcome::recognized;
    if (request.task == RecognitionTask::listLanguages) {
        std::vector<std::string> installed;
        engine.GetAvailableLanguagesAsVector(&installed);
        for (const std::string& code : installed)
            reply.installedLanguages.append(QString::fromStdString(code));
        return reply;
    }
    if (request.image.isNull())
        return reply;

    int dotsPerInch = 0;
    const QImage pixels = preparedForEngine(request.image, dotsPerInch);
    engine.SetImage(pixels.constBits(), pixels.width(), pixels.height(), 1, int(pixels.bytesPerLine()));
    engine.SetSourceResolution(dotsPerInch);
    // Boxes must follow the columns of a screen (windows side by side, a side bar beside a page),
    // so for them the engine finds the text blocks first instead of reading one block.
    const bool boxes = request.task == RecognitionTask::readLineBoxes;
    engine.SetPageSegMode(boxes ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    if (engine.Recognize(nullptr) != 0)
        reply.outcome = RecognitionOutcome::failed;
    else
        reply.lines = boxes ? readLineBoxes(engine, double(dotsPerInch) / screenDotsPerInch) : readLines(engine);
    engine.Clear();
    return reply;
}

} // namespace

int run(int argc, char** argv)
{
    std::optional<platform::MessageSocket> connection = platform::HelperProcess::socketFromArguments(argc, argv);
    if (!connection)
        return 2;
    // The engine's worker threads spin while they wait; on a busy machine a full team of them
    // makes a one-second recognition take a minute. Letting the runtime size the team by the
    // load keeps it fast on an idle desktop and sane on a loaded one.
    omp_set_dynamic(1);

    Engine engine;
    while (const std::optional<QByteArray> message = connection->receive(RecognitionMessages::maxLength)) {
        const std::optional<RecognitionRequest> request = RecognitionMessages::decodeRequest(*message);
        if (!request)
            return 2;
        RecognitionReply reply;
        if (tesseract::TessBaseAPI* loaded = engine.forLanguages(request->engineLanguages.toStdString()))
            reply = recognized(*loaded, *request);
        else
            reply.outcome = RecognitionOutcome::unavailable;
        if (!connection->send(RecognitionMessages::encode(reply)))
            return 0;
    }
    return 0;
}

} // namespace pelmot::TextRecognitionHelper
