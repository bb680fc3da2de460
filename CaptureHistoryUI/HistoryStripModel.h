#pragma once

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/CaptureMedia.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace pelmot {


// What the recent-captures strip shows and does: the store, the selection and the link activity
// per item. Main thread only. It outlives every panel, so link states survive a close.
class HistoryStripModel : public QObject {
    Q_OBJECT
public:
    struct LinkState {
        enum class Kind { uploading, copied };
        Kind kind = Kind::uploading;
        double progress = 0;

        static LinkState uploading(double progress) { return {Kind::uploading, progress}; }
        static LinkState copied() { return {Kind::copied, 0}; }
        bool operator==(const LinkState& other) const
        {
            return kind == other.kind && (kind == Kind::copied || progress == other.progress);
        }
    };

    explicit HistoryStripModel(QObject* parent = nullptr);

    CaptureHistoryStore* store() const { return m_store; }
    void setStore(CaptureHistoryStore* store);

    qint64 selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(qint64 index);

    const QHash<QUrl, LinkState>& linkState() const { return m_linkState; }
    std::optional<LinkState> linkState(const QUrl& url) const;
    void setLinkState(const QHash<QUrl, LinkState>& states);
    // Single entries always notify: progress reports arrive as often as the upload makes them.
    void setLinkEntry(const QUrl& url, const LinkState& state);
    void removeLinkEntry(const QUrl& url);

    // The visible list of the store, empty without one.
    QList<CaptureMedia> visibleMedia() const;

    // Never wraps; a selection past the end is pulled back to the last item.
    void move(int step);
    void restoreSelected();

    std::function<void(const CaptureMedia&)> copyLink = [](const CaptureMedia&) {};
    std::function<void(const CaptureMedia&)> restore = [](const CaptureMedia&) {};
    std::function<void()> close = [] {};
    std::function<void()> clear = [] {};

signals:
    void storeChanged();
    void selectedIndexChanged();
    void linkStateChanged();

private:
    QPointer<CaptureHistoryStore> m_store;
    qint64 m_selectedIndex = 0;
    QHash<QUrl, LinkState> m_linkState;
};

} // namespace pelmot
