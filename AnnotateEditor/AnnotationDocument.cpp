/*
 * Holds the marks over a base image and answers questions about them: lookup by id, counter
 * numbering, the crop in force and which mark lies under a point. The order of `items` carries
 * meaning, since counters are numbered from front to back and hit testing runs from back to front.
 * Counter numbers are worked out from the list at each call, so removing or replacing a mark
 * renumbers the later ones by itself.
 */
#include "AnnotateEditor/AnnotationDocument.h"

#include <algorithm>
#include <limits>

namespace pelmot {

namespace {

bool isAreaKind(Annotation::Kind kind)
{
    return kind == Annotation::Kind::pixelate || kind == Annotation::Kind::spotlight ||
           kind == Annotation::Kind::highlighter;
}

// An explicit value may sit at the very top of the 64-bit range; the run then stays there.
long long following(long long number)
{
    // Adding 1 to the largest value would be signed overflow, which is undefined.
    return number == std::numeric_limits<long long>::max() ? number : number + 1;
}

long long numberOf(const Annotation& mark, long long running)
{
    return mark.counterValue ? *mark.counterValue : following(running);
}

} // namespace

// A point scale below 0.1 is raised to 0.1, and so is NaN because its comparison is false. This
// keeps later scaling by it above zero.
AnnotationDocument::AnnotationDocument(QImage baseImage_, double pointScale_, std::vector<Annotation> items_,
                                       std::optional<Rect> cropRect_, BackgroundSettings background_)
    : baseImage(std::move(baseImage_))
    , pointScale(pointScale_ >= 0.1 ? pointScale_ : 0.1)
    , items(std::move(items_))
    , cropRect(cropRect_)
    , background(std::move(background_))
{
}

bool AnnotationDocument::operator==(const AnnotationDocument& other) const
{
    // The cache key identifies the image data without reading pixels, so two images loaded
    // separately from one file compare as different.
    return baseImage.cacheKey() == other.baseImage.cacheKey() && pointScale == other.pointScale &&
           items == other.items && cropRect == other.cropRect && background == other.background;
}

Rect AnnotationDocument::imageBounds() const { return Rect(0, 0, baseImage.width(), baseImage.height()); }

Rect AnnotationDocument::effectiveCrop() const
{
    const Rect whole = imageBounds();
    if (!cropRect)
        return whole;
    const Rect clipped = cropRect->standardized().integral().intersection(whole);
    // A crop that misses the image or keeps less than a pixel counts as no crop. On an 800 by 600
    // image, a crop at (700, 500) sized 200 by 200 is cut to 100 by 100.
    if (clipped.isNull() || clipped.isEmpty() || clipped.width() < 1 || clipped.height() < 1)
        return whole;
    return clipped;
}

std::optional<std::size_t> AnnotationDocument::index(const QUuid& id) const
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const Annotation& a) { return a.id == id; });
    if (found == items.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

Annotation* AnnotationDocument::item(const QUuid& id)
{
    const std::optional<std::size_t> i = index(id);
    // Points into the vector, so it must not be kept across adding or removing marks.
    return i ? &items[*i] : nullptr;
}

const Annotation* AnnotationDocument::item(const QUuid& id) const
{
    const std::optional<std::size_t> i = index(id);
    return i ? &items[*i] : nullptr;
}

void AnnotationDocument::setItem(const QUuid& id, std::optional<Annotation> value)
{
    const std::optional<std::size_t> i = index(id);
    if (!i)
        return;
    // Replacing in place keeps the mark's position, and with it the counter order; an empty value
    // removes the mark.
    if (value)
        items[*i] = std::move(*value);
    else
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*i));
}

std::optional<Annotation> AnnotationDocument::remove(const QUuid& id)
{
    const std::optional<std::size_t> i = index(id);
    if (!i)
        return std::nullopt;
    // Moved out before the erase, which would destroy the mark.
    Annotation removed = std::move(items[*i]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(*i));
    return removed;
}

QHash<QUuid, long long> AnnotationDocument::counterNumbers() const
{
    QHash<QUuid, long long> numbers;
    long long running = 0;
    for (const Annotation& mark : items) {
        if (mark.kind != Annotation::Kind::counter)
            continue;
        // An explicit value restarts the run: counters with no value, 5, and no value are numbered
        // 1, 5 and 6.
        running = numberOf(mark, running);
        numbers.insert(mark.id, running);
    }
    return numbers;
}

std::optional<long long> AnnotationDocument::counterNumber(const QUuid& id) const
{
    const QHash<QUuid, long long> numbers = counterNumbers();
    const auto found = numbers.constFind(id);
    if (found == numbers.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> AnnotationDocument::counterLabel(const QUuid& id) const
{
    const Annotation* mark = item(id);
    const std::optional<long long> number = counterNumber(id);
    if (!mark || !number)
        return std::nullopt;
    return CounterStyles::label(mark->style.counterStyle, *number);
}

long long AnnotationDocument::nextCounterNumber() const
{
    long long running = 0;
    for (const Annotation& mark : items) {
        if (mark.kind == Annotation::Kind::counter)
            running = numberOf(mark, running);
    }
    // Runs the same count as `counterNumbers`, then takes one step more; with no counters the
    // result is 1.
    return following(running);
}

std::optional<QUuid> AnnotationDocument::hitTest(Point point) const
{
    // Area marks are tried only after the others have all missed, so an arrow beneath a spotlight
    // can still be picked. Within a pass the mark latest in the list wins.
    for (bool areaPass : {false, true}) {
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (isAreaKind(it->kind) == areaPass && it->hitTest(point, pointScale))
                return it->id;
        }
    }
    return std::nullopt;
}

} // namespace pelmot
