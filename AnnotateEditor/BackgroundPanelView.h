#pragma once

#include "AnnotateEditor/AnnotationColor.h"

#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QSlider;

namespace pelmot {

class BackgroundPanelModel;
struct BackgroundSettings;

// The content of the background popover: the card's switch, fill swatches, four sliders and the
// 3 × 3 position picker. Every control shows the model and every edit goes through it.
class BackgroundPanelView : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundPanelView(BackgroundPanelModel* model, QWidget* parent = nullptr);

    static const std::array<AnnotationColor, 6>& solidColors();

private:
    struct SliderRow {
        QSlider* slider;
        double BackgroundSettings::*field;
        double maximum;
    };

    // An empty grid in a box of its own, to be filled by the caller.
    QGridLayout* grid(int columnSpacing, int rowSpacing);
    QWidget* fills();
    QWidget* sliders();
    QWidget* alignmentGrid();
    void showSettings(const BackgroundSettings& settings);

    BackgroundPanelModel* m_model;
    QCheckBox* m_switch = nullptr;
    std::vector<QAbstractButton*> m_gradientSwatches;
    std::vector<QAbstractButton*> m_colorSwatches;
    QAbstractButton* m_pictureButton = nullptr;
    std::vector<SliderRow> m_sliders;
    std::vector<QAbstractButton*> m_cells;
};

} // namespace pelmot
