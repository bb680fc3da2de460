#pragma once

#include <QWidget>

namespace pelmot {

class AllInOneModel;

// The bar under a rectangle being adjusted in an area capture: a button that captures it now and
// a hint on how to confirm or start over.
class CaptureLastAreaBar final : public QWidget {
    Q_OBJECT
public:
    CaptureLastAreaBar(AllInOneModel& model, QWidget* parent = nullptr);
};

} // namespace pelmot
