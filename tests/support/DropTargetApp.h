#pragma once

#include <QRect>
#include <QString>

#include "support/SelfProcess.h"

#include <memory>

namespace pelmot::test {

// Another application that takes dropped files: this test program started again in a mode that
// opens one frameless window accepting every drag that carries file URLs, and writes the URLs of
// each drop, one a line, to a file that appears complete in one step.
class DropTargetApp {
public:
    // `geometry` in root pixels; nothing when the application did not come up.
    static std::unique_ptr<DropTargetApp> open(const QRect& geometry);

    // The window in root pixels, as it came on screen.
    QRect area() const { return m_area; }
    // The URLs of the last drop, one a line; empty until something was dropped.
    QString dropped() const;

private:
    DropTargetApp(SelfProcess process, QString report);
    SelfProcess m_process;
    QString m_report;
    QRect m_area;
};

} // namespace pelmot::test
