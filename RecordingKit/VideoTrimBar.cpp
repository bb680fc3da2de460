#include "RecordingKit/VideoTrimBar.h"

#include "Localization/L10n.h"
#include "Localization/QtTranslations.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace pelmot {

VideoTrimBar::VideoTrimBar(QWidget* parent)
    : QWidget(parent), m_start(new QDoubleSpinBox(this)), m_end(new QDoubleSpinBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QDoubleSpinBox* box : {m_start, m_end}) {
        box->setDecimals(1);
        box->setSingleStep(0.1);
        // The number in the locale of the interface language; what its language writes after it.
        box->setLocale(QtTranslations::interfaceLocale());
        box->setSuffix(L("%@ s", QString()));
        box->setRange(0, 0);
        // A typed time counts once the edit ends (Return, Tab, the focus going elsewhere): taken
        // digit by digit, "10" would pass through "1" and be pulled up to the start time on the way.
        box->setKeyboardTracking(false);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            keepOrdered();
            emit trimChanged();
        });
    }
    layout->addWidget(m_start);
    layout->addWidget(new QLabel(QStringLiteral("–"), this));
    layout->addWidget(m_end);
}

void VideoTrimBar::setDuration(double seconds)
{
    m_duration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    {
        const QSignalBlocker startBlocker(m_start);
        const QSignalBlocker endBlocker(m_end);
        m_start->setRange(0, m_duration);
        m_end->setRange(0, m_duration);
        m_start->setValue(0);
        m_end->setValue(m_duration);
    }
    emit trimChanged();
}

void VideoTrimBar::setTrim(double start, double end)
{
    {
        const QSignalBlocker startBlocker(m_start);
        const QSignalBlocker endBlocker(m_end);
        m_start->setValue(start);
        m_end->setValue(end);
    }
    keepOrdered();
    emit trimChanged();
}

void VideoTrimBar::keepOrdered()
{
    if (m_end->value() < m_start->value()) {
        const QSignalBlocker blocker(m_end);
        m_end->setValue(m_start->value());
    }
}

std::optional<MediaTimeRange> VideoTrimBar::trimRange() const
{
    // The spin boxes show tenths, so the full length counts as untrimmed once rounded to them.
    const double start = m_start->value();
    const double end = m_end->value() >= m_end->maximum() ? m_duration : m_end->value();
    if (start <= 0 && end >= m_duration)
        return std::nullopt;
    return MediaTimeRange{start, end - start};
}

QString VideoTrimBar::clock(double seconds)
{
    // Rounded before the split, so 59.96 s reads 1:00.0 and never 0:60.0.
    const long long tenths = std::llround(std::max(0.0, std::isfinite(seconds) ? seconds : 0.0) * 10);
    return QString::asprintf("%lld:%04.1f", tenths / 600, static_cast<double>(tenths % 600) / 10);
}

} // namespace pelmot
