#pragma once

#include <QIcon>
#include <QToolButton>
#include <QUrl>

#include <functional>

namespace pelmot {

// The export-location control: the current folder by icon and name, the user's standard folders,
// a folder chooser and a way to open the current folder.
class FolderMenu : public QToolButton {
    Q_OBJECT
public:
    // Asks for a folder starting at the given one; nothing when the user cancelled.
    using Chooser = std::function<std::optional<QUrl>(const QUrl& start)>;

    explicit FolderMenu(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    // Shows `url` without reporting it as the user's choice.
    void setUrl(const QUrl& url);
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // Desktop, Documents, Downloads and Pictures, leaving out those the system does not know.
    static QList<QUrl> common();
    // The standard folders by their names in the interface language, others by their own name.
    static QString name(const QUrl& folder);
    static QIcon smallIcon(const QUrl& folder);

signals:
    void urlPicked(const QUrl& url);

private:
    void rebuildMenu();
    void pick(const QUrl& url);

    QUrl m_url;
    Chooser m_chooser;
};

} // namespace pelmot
