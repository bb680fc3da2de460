#pragma once

#include <QIcon>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QUrl>

#include <functional>

namespace pelmot {

// The export-location control: the current folder by icon and name, the user's standard folders,
// a folder chooser and a way to open the current folder. It is drawn as a drop-down box, like the
// other choices of the settings beside it.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void urlPicked(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStyleOptionComboBox dropDownOption() const;
    void rebuildMenu();
    void pick(const QUrl& url);

    QUrl m_url;
    // The folder's name as a drop-down box shows its entries: as written, no shortcut letters.
    QString m_name;
    Chooser m_chooser;
};

} // namespace pelmot
