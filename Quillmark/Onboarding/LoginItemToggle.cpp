/*
 * The checkbox keeps no setting of its own: refresh() reads the autostart entry into it, and
 * change() writes or removes the entry through LoginItem. Every change ends in a refresh, so the
 * box shows what really happened and not what was clicked.
 */
#include "Quillmark/Onboarding/LoginItemToggle.h"

#include "Localization/L10n.h"
#include "Quillmark/Onboarding/LoginItem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pelmot {

LoginItemToggle::LoginItemToggle(const char* title, QWidget* parent)
    : QWidget(parent)
    , m_toggle(new QCheckBox(L(title)))
    , m_error(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_toggle->setObjectName(QStringLiteral("loginItem"));
    m_error->setObjectName(QStringLiteral("loginItemError"));
    m_error->setStyleSheet(QStringLiteral("color: #d12f1b; font-size: 11px;"));
    m_error->setWordWrap(true);
    // The system's own words for what went wrong.
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    layout->addWidget(m_toggle);
    layout->addWidget(m_error);
    refresh();
    connect(m_toggle, &QCheckBox::toggled, this, &LoginItemToggle::change);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
}

void LoginItemToggle::refresh()
{
    // Without the blocker, setChecked would emit toggled and run change(), so merely reading the
    // entry could write or remove it.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(LoginItem::state() == LoginItem::State::on);
}

void LoginItemToggle::change(bool enabled)
{
    const auto result = LoginItem::set(enabled, QCoreApplication::applicationFilePath());
    m_error->setText(result ? QString() : result.error());
    m_error->setVisible(!result);
    // After a refusal the box still shows the clicked state; this puts it back, and as toggled
    // stays silent the error just set is not cleared.
    refresh();
}

} // namespace pelmot
