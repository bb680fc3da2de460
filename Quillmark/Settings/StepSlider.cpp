/*
 * Draws a horizontal slider with the names of its steps below and reports the chosen step as an
 * index. The slider's own value is the only state: index() reads it, setIndex() changes it
 * silently, and other changes are passed on as indexPicked.
 */
#include "Quillmark/Settings/StepSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmot {

StepSlider::StepSlider(const QStringList& labels, int width, QWidget* parent)
    : QWidget(parent)
    , m_slider(new QSlider(Qt::Horizontal))
{
    setFixedWidth(width);
    // Four labels give 0 to 3; an empty list is counted as two and gives 0 to 1.
    m_slider->setRange(0, std::max<int>(int(labels.size()), 2) - 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_slider);
    auto* names = new QHBoxLayout;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto* name = new QLabel(labels[i]);
        QFont font = name->font();
        font.setPointSizeF(font.pointSizeF() * 10.0 / 13.0);
        name->setFont(font);
        name->setForegroundRole(QPalette::PlaceholderText);
        names->addWidget(name);
        // Stretch goes only between names, so the first and last stay at the ends.
        if (i + 1 < labels.size())
            names->addStretch(1);
    }
    layout->addLayout(names);
    connect(m_slider, &QSlider::valueChanged, this, &StepSlider::indexPicked);
}

int StepSlider::index() const { return m_slider->value(); }

void StepSlider::setIndex(int index)
{
    // Silences the inner slider until return, so valueChanged does not become indexPicked. QSlider
    // itself limits the value to its range.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(index);
}

} // namespace pelmot
