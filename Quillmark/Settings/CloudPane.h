#pragma once

#include "Quillmark/Cloud/CloudStore.h"

#include <QWidget>

namespace pelmot {

class SettingsStore;

// The cloud service: the sign-in while nobody is signed in; otherwise the account, its plan and
// storage use, and the options every upload is made with.
class CloudPane : public QWidget {
public:
    CloudPane(SettingsStore& store, CloudStore& cloud, QWidget* parent = nullptr);

    // "Free plan, 12% of 5 GB used", or "Loading…" before the usage has arrived.
    static QString usageText(const std::optional<CloudStore::Usage>& usage);
    // How much of the quota is used, from 0 to 1.
    static double usedFraction(const std::optional<CloudStore::Usage>& usage);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* signedInCard(SettingsStore& store);
    QWidget* uploadOptions(SettingsStore& store);
    void showAccount();
    // Opens a page of the service only when it lies where the service's links may lie.
    void open(const std::optional<QUrl>& link);

    CloudStore& m_cloud;
    QWidget* m_signIn = nullptr;
    QWidget* m_card = nullptr;
};

} // namespace pelmot
