#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelmot {

class CloudStore;

// What the Cloud tab shows while nobody is signed in: the way into the browser sign-in, the wait
// for it, the last failure and the choice of server.
class CloudSignIn : public QWidget {
public:
    explicit CloudSignIn(CloudStore& cloud, QWidget* parent = nullptr);

    // The address "Use" would store for the field's text: the default server for an empty field,
    // nothing for an address without secure transport.
    static std::optional<QString> usableServer(const QString& typed);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* waitingBox();
    QWidget* messageLine();
    QWidget* serverGroup();
    void update();

    CloudStore& m_cloud;
    QWidget* m_start;
    QWidget* m_waiting = nullptr;
    QLabel* m_waitingText = nullptr;
    QPushButton* m_openAgain = nullptr;
    // In place of opening the browser again once none opened: the sign-in address to copy.
    QLineEdit* m_unopenedAddress = nullptr;
    QPushButton* m_copyAddress = nullptr;
    // The failure or the signed-out notice, the notice with its symbol before it.
    QWidget* m_messageLine = nullptr;
    QLabel* m_noticeSymbol = nullptr;
    QLabel* m_message;
    QLineEdit* m_server;
    QPushButton* m_use;
};

} // namespace pelmot
