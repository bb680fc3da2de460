#include "AnnotateEditor/FaceDetector.h"

#include "Localization/L10n.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <exception>

namespace pelmot::FaceDetector {

namespace {

// Each scale step is 10 % larger than the last, and a face must be confirmed by several
// overlapping search windows, so that a single chance hit in a busy screenshot is not blurred.
constexpr double scaleStep = 1.1;
constexpr int neighboursForAFace = 5;
constexpr int smallestFace = 24;
// Larger pictures are searched at a reduced size: the search time grows with the pixels, and a face
// smaller than 24 pixels of such a picture is too small to recognise anyone by.
constexpr int longestSearchedSide = 1600;

// A detected face box runs from the brows to the mouth; the grown box adds the hair, the ears and
// the chin.
Rect grown(const Rect& face)
{
    return Rect(face.minX() - 0.15 * face.width(), face.minY() - 0.35 * face.height(), 1.3 * face.width(),
                1.5 * face.height());
}

} // namespace

QString defaultModelFile()
{
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
}

std::expected<std::vector<Rect>, CaptureError> detect(const QImage& image, const QString& modelFile)
{
    if (image.isNull())
        return std::vector<Rect>();

    // Loaded per call: a detector must not serve two threads at once, and loading costs little
    // next to the search itself.
    cv::CascadeClassifier detector;
    try {
        if (QFileInfo::exists(modelFile))
            detector.load(QFile::encodeName(modelFile).toStdString());
    } catch (const std::exception&) {
    }
    if (detector.empty())
        return std::unexpected(CaptureError(L("Face detection isn’t available.")));

    const double reduction = std::max(1.0, double(std::max(image.width(), image.height())) / longestSearchedSide);
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (reduction > 1)
        grey = grey.scaled(grey.size() / reduction, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const cv::Mat pixels(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                         std::size_t(grey.bytesPerLine()));
    std::vector<cv::Rect> found;
    try {
        // Evens out lighting so that faces in dim or washed-out pictures still stand out.
        cv::Mat equalized;
        cv::equalizeHist(pixels, equalized);
        detector.detectMultiScale(equalized, found, scaleStep, neighboursForAFace, 0,
                                  cv::Size(smallestFace, smallestFace));
    } catch (const std::exception&) {
        return std::unexpected(CaptureError(L("Face detection failed.")));
    }

    const Rect bounds(0, 0, image.width(), image.height());
    std::vector<Rect> faces;
    for (const cv::Rect& face : found) {
        const Rect detected(face.x * reduction, face.y * reduction, face.width * reduction, face.height * reduction);
        const Rect box = grown(detected).intersection(bounds).integral();
        if (!box.isEmpty())
            faces.push_back(box);
    }
    return faces;
}

QCoro::Task<std::expected<std::vector<Rect>, CaptureError>> faces(QImage image)
{
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    QFuture<std::expected<std::vector<Rect>, CaptureError>> work =
        QtConcurrent::run([image = std::move(image)] { return detect(image); });
    co_return co_await work;
}

} // namespace pelmot::FaceDetector
