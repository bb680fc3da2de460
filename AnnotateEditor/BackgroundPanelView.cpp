/*
 * Builds the background panel's controls and keeps them in step with the model. A control's signal
 * handler writes to the model, the model emits `changed`, and `showSettings` then copies the
 * settings back into the switch, swatches, sliders and position cells. The builder functions fill
 * the member lists that `showSettings` walks, so they have to run before its first call. The
 * swatch lists are matched by position: entry i of a list stands for entry i of the built-in
 * gradients or of `solidColors`. Showing a value must not count as an edit, because an edit that
 * changes something also turns the card on.
 */
#include "AnnotateEditor/BackgroundPanelView.h"

#include "AnnotateEditor/BackgroundPanelModel.h"

#include "Localization/L10n.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pelmot {

namespace {
// Slider positions per unit, so that the sliders move smoothly through fractional values.
constexpr int sliderSteps = 100;

// A 26 × 26 button that paints its own content and a border showing whether it is the current
// choice.
class Swatch : public QToolButton {
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    // `paint` draws only the content; the clipping and the border are the same for each swatch and
    // are added in `paintEvent`.
    Swatch(Painter paint, QWidget* parent) : QToolButton(parent), m_paint(std::move(paint))
    {
        setFixedSize(26, 26);
        setCheckable(true);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel in from each edge, which leaves room for the outer half of the 2-pixel border
        // drawn when marked.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(r, 6, 6);
        // The clip rounds off whatever the content paints. It is undone before the border, whose
        // outer half would otherwise be cut away.
        painter.save();
        painter.setClipPath(shape);
        m_paint(painter, r);
        painter.restore();
        const bool marked = isChecked();
        painter.setPen(QPen(marked ? palette().color(QPalette::Highlight) : QColor::fromRgbF(0, 0, 0, 0.15f),
                            marked ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

private:
    Painter m_paint;
};
} // namespace

const std::array<AnnotationColor, 6>& BackgroundPanelView::solidColors()
{
    // Built on the first call and kept, so the returned reference stays valid. Each hex literal
    // has to parse, since the result is dereferenced unchecked. `showSettings` finds the swatch to
    // mark by position in this array.
    static const std::array<AnnotationColor, 6> colors{
        AnnotationColor::whiteColor(),
        *AnnotationColor::fromHex(QStringLiteral("#E5E5EA")),
        *AnnotationColor::fromHex(QStringLiteral("#1C1C1E")),
        AnnotationColor::blackColor(),
        *AnnotationColor::fromHex(QStringLiteral("#007AFF")),
        *AnnotationColor::fromHex(QStringLiteral("#FF9500")),
    };
    return colors;
}

BackgroundPanelView::BackgroundPanelView(BackgroundPanelModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_switch = new QCheckBox(L("Background"), this);
    QFont headline = m_switch->font();
    headline.setBold(true);
    m_switch->setFont(headline);
    // `clicked` comes from the user's click and not from `setChecked`, so `showSettings` can set
    // the box without writing to the model.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) { m_model->setEnabled(on); });
    column->addWidget(m_switch);
    column->addWidget(fills());
    column->addWidget(sliders());

    auto* alignment = new QHBoxLayout;
    auto* label = new QLabel(L("Alignment"), this);
    label->setForegroundRole(QPalette::PlaceholderText);
    alignment->addWidget(label, 0, Qt::AlignTop);
    alignment->addStretch(1);
    alignment->addWidget(alignmentGrid());
    column->addLayout(alignment);

    connect(m_model, &BackgroundPanelModel::changed, this, [this] { showSettings(m_model->settings()); });
    // `changed` reports later edits only, so the starting values are shown here. This must follow
    // the builders, as `showSettings` uses the picture button and the lists they fill.
    showSettings(m_model->settings());
}

QWidget* BackgroundPanelView::fills()
{
    auto* box = new QWidget(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto* gradients = new QHBoxLayout;
    gradients->setSpacing(6);
    const auto& builtIn = BackgroundGradient::builtIn();
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        // A copy, which the painter lambda then keeps for as long as the swatch lives.
        const BackgroundGradient gradient = builtIn[i];
        auto* swatch = new Swatch(
            [gradient](QPainter& painter, const QRectF& r) {
                QLinearGradient linear(r.topLeft(), r.bottomRight());
                const std::size_t n = gradient.colors.size();
                // Spreads the colours evenly: two colours sit at 0 and 1, three at 0, 0.5 and 1. A
                // single colour goes to 0, as n - 1 would make the division 0 / 0. The preview
                // runs from corner to corner and does not use the gradient's own angle.
                for (std::size_t k = 0; k < n; ++k)
                    linear.setColorAt(n == 1 ? 0 : double(k) / double(n - 1), gradient.colors[k].qColor());
                painter.fillRect(r, linear);
            },
            box);
        swatch->setToolTip(L(gradient.name));
        // Clicking the current swatch unchecks it, being a checkable button. The model emits
        // `changed` even for an unchanged fill, so `showSettings` marks it again.
        connect(swatch, &QToolButton::clicked, this, [this, i] {
            m_model->update([i](BackgroundSettings& s) { s.fill = BackgroundFill::gradient(int(i)); });
        });
        gradients->addWidget(swatch);
        m_gradientSwatches.push_back(swatch);
    }
    gradients->addStretch(1);
    rows->addLayout(gradients);

    auto* solids = new QHBoxLayout;
    solids->setSpacing(6);
    for (const AnnotationColor& color : solidColors()) {
        auto* swatch = new Swatch([color](QPainter& painter, const QRectF& r) { painter.fillRect(r, color.qColor()); }, box);
        // Stores the colour itself rather than an index; `showSettings` later marks the swatch
        // whose colour compares equal.
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            m_model->update([color](BackgroundSettings& s) { s.fill = BackgroundFill::color(color); });
        });
        solids->addWidget(swatch);
        m_colorSwatches.push_back(swatch);
    }
    const QIcon photo = QIcon::fromTheme(QStringLiteral("image-x-generic"));
    auto* picture = new Swatch(
        [photo](QPainter& painter, const QRectF& r) {
            // The icon theme may have no such icon; a plain grey block then stands in for it.
            if (!photo.isNull())
                photo.paint(&painter, r.adjusted(4, 4, -4, -4).toRect());
            else
                painter.fillRect(r.adjusted(6, 8, -6, -8), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f));
        },
        box);
    picture->setToolTip(L("Choose Image…"));
    connect(picture, &QToolButton::clicked, this, [this] { m_model->chooseImage(); showSettings(m_model->settings()); });
    solids->addWidget(picture);
    solids->addStretch(1);
    m_pictureButton = picture;
    rows->addLayout(solids);
    return box;
}

// The layout is returned rather than the box, because callers add to it; they get the box back
// with `parentWidget()`.
QGridLayout* BackgroundPanelView::grid(int columnSpacing, int rowSpacing)
{
    auto* box = new QWidget(this);
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(columnSpacing);
    layout->setVerticalSpacing(rowSpacing);
    return layout;
}

QWidget* BackgroundPanelView::sliders()
{
    QGridLayout* grid = this->grid(10, 8);
    QWidget* box = grid->parentWidget();
    // Each row ties a translated label to the settings member its slider edits, so a further
    // slider needs only a further row. `maximum`, `step` and `page` are in the setting's own unit.
    const struct {
        const char* label;
        double BackgroundSettings::*field;
        double maximum;
        // An arrow key moves by `step` and a click in the groove by `page`: amounts the card shows.
        double step;
        double page;
    } rows[] = {
        {"Padding", &BackgroundSettings::padding, 200, 1, 10},
        {"Corner radius", &BackgroundSettings::cornerRadius, 60, 1, 5},
        {"Shadow", &BackgroundSettings::shadow, 1, 0.05, 0.2},
        {"Inset", &BackgroundSettings::inset, 60, 1, 5},
    };
    int line = 0;
    for (const auto& row : rows) {
        auto* label = new QLabel(L(row.label), box);
        label->setForegroundRole(QPalette::PlaceholderText);
        auto* slider = new QSlider(Qt::Horizontal, box);
        // Shadow, with a maximum of 1, gets positions 0 to 100; padding, with 200, gets 0 to
        // 20000.
        slider->setRange(0, int(row.maximum * sliderSteps));
        // Rounded rather than cut off, since 0.05 has no exact binary form: shadow's step becomes
        // 5 positions and its page 20.
        slider->setSingleStep(int(std::lround(row.step * sliderSteps)));
        slider->setPageStep(int(std::lround(row.page * sliderSteps)));
        grid->addWidget(label, line, 0);
        grid->addWidget(slider, line, 1);
        ++line;
        // Copied out for the lambda, which outlives both the loop variable and the local `rows`
        // array.
        const auto field = row.field;
        // Every way of moving the slider counts: dragging, a click in the groove, the keyboard.
        connect(slider, &QSlider::valueChanged, this, [this, field](int position) {
            // The reverse of the conversion in `showSettings`: position 4850 gives a padding of
            // 48.5.
            const double value = double(position) / sliderSteps;
            m_model->update([field, value](BackgroundSettings& s) { s.*field = value; });
        });
        m_sliders.push_back({slider, row.field, row.maximum});
    }
    return box;
}

QWidget* BackgroundPanelView::alignmentGrid()
{
    QGridLayout* grid = this->grid(3, 3);
    QWidget* box = grid->parentWidget();
    for (BackgroundAlignment alignment : BackgroundAlignments::allCases) {
        auto* cell = new Swatch(
            [this, alignment](QPainter& painter, const QRectF& r) {
                const bool current = m_model->settings().alignment == alignment;
                QPainterPath shape;
                // An 18 × 14 block around the middle. In the 20 × 16 cell the centre is (10, 8),
                // so it starts at (1, 1) and fills the inset area exactly.
                shape.addRoundedRect(QRectF(0, 0, 18, 14).translated(r.center() - QPointF(9, 7)), 3, 3);
                painter.fillPath(shape, current ? palette().color(QPalette::Highlight)
                                                : QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f));
            },
            box);
        cell->setFixedSize(20, 16);
        // The fill colour marks the current cell, read from the model while painting. A checked
        // state would add the thick border and flip with each click.
        cell->setCheckable(false);
        connect(cell, &QToolButton::clicked, this,
                [this, alignment] { m_model->update([alignment](BackgroundSettings& s) { s.alignment = alignment; }); });
        // Bottom left has raw value 6, so it lands in row 6 / 3 = 2 and column 6 % 3 = 0.
        grid->addWidget(cell, BackgroundAlignments::row(alignment), BackgroundAlignments::column(alignment));
        m_cells.push_back(cell);
    }
    return box;
}

void BackgroundPanelView::showSettings(const BackgroundSettings& settings)
{
    m_switch->setChecked(settings.isEnabled);
    // Null unless the fill is a gradient. The fill holds one kind at a time, so at most one of the
    // three groups shows a mark.
    const int* gradient = settings.fill.asGradient();
    for (std::size_t i = 0; i < m_gradientSwatches.size(); ++i)
        m_gradientSwatches[i]->setChecked(gradient && *gradient == int(i));
    const AnnotationColor* color = settings.fill.asColor();
    for (std::size_t i = 0; i < m_colorSwatches.size(); ++i)
        m_colorSwatches[i]->setChecked(color && *color == solidColors()[i]);
    m_pictureButton->setChecked(settings.fill.asImage() != nullptr);
    for (const SliderRow& row : m_sliders) {
        // A handle being dragged is left where the user holds it; its moves already reach the
        // model through `valueChanged`.
        if (row.slider->isSliderDown())
            continue;
        // Showing the model's value must not write its rounded form back.
        const QSignalBlocker quiet(row.slider);
        // Out-of-range values show at the nearest end while the model keeps them: a padding of 250
        // shows as 200. Without the blocker, a shadow of 0.333 would show at position 33, be
        // written back as 0.33 and turn the card on.
        row.slider->setValue(int(std::lround(std::clamp(settings.*row.field, 0.0, row.maximum) * sliderSteps)));
    }
    // The cells hold no state of their own, so a repaint is enough to move the highlight.
    for (QAbstractButton* cell : m_cells)
        cell->update();
}

} // namespace pelmot
