#pragma once

class QMenu;
class QWidget;

namespace pelmot {

struct CaptureMedia;
class CaptureHistoryStore;
class HistoryStripModel;
struct HistoryStripServices;

// The context menu of one strip card: the link entries for its cloud state, then the file
// entries, then removal from the history (the file itself stays).
QMenu* makeHistoryItemMenu(const CaptureMedia& media, HistoryStripModel& model, CaptureHistoryStore& store,
                           const HistoryStripServices& services, QWidget* parent);

} // namespace pelmot
