#include "Quillmark/Settings/CloudSignIn.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/PrefLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelmot {

namespace {
QPushButton* button(const QString& title, QWidget* parent, std::function<void()> action)
{
    auto* button = new QPushButton(title, parent);
    QObject::connect(button, &QPushButton::clicked, parent, std::move(action));
    return button;
}

QLabel* secondary(const QString& text, int width = 360)
{
    auto* label = new QLabel(text);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    // Centred wrapped text gets no height-for-width from the centring layouts around it; a fixed
    // size keeps every line visible.
    label->setFixedWidth(width);
    label->setFixedHeight(label->heightForWidth(width));
    return label;
}
} // namespace

std::optional<QString> CloudSignIn::usableServer(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    // An empty field shows the default address as its placeholder, so that is what it means.
    if (trimmed.isEmpty())
        return CloudStore::defaultServer();
    // The token travels to this address: plain HTTP is allowed only to this machine.
    if (!SecurityPolicy::isSecureTransport(QUrl(trimmed)))
        return std::nullopt;
    return trimmed;
}

CloudSignIn::CloudSignIn(CloudStore& cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
    , m_start(new QWidget)
    , m_waiting(new QWidget)
    , m_message(new QWidget)
    , m_server(new QLineEdit)
    , m_use(new QPushButton(L("Use")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(18);

    auto* icon = new QLabel;
    icon->setPixmap(platform::Symbols::pixmap(QStringLiteral("cloud.fill"), 38, palette().color(QPalette::Highlight)));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(84, 84);
    icon->setStyleSheet(QStringLiteral("background: rgba(10, 132, 255, 30); border-radius: 42px;"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Pelmot Cloud"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 17.0 / 13.0);
    title->setFont(bold);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(secondary(L("Upload screenshots and recordings and share them with a link.")), 0, Qt::AlignHCenter);

    auto* startLayout = new QVBoxLayout(m_start);
    startLayout->setSpacing(10);
    auto* signIn = button(L("Sign in with Pelmot Cloud"), this, [&cloud] { cloud.beginConnect(false, false); });
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setFixedWidth(280);
    signIn->setDefault(true);
    auto* create = button(L("Create a free account"), this, [&cloud] { cloud.beginConnect(false, true); });
    create->setFlat(true);
    QLabel* explanation = secondary(L("Your browser opens; sign in there and press Connect. No password is stored in Pelmot."));
    startLayout->addWidget(signIn, 0, Qt::AlignHCenter);
    startLayout->addWidget(create, 0, Qt::AlignHCenter);
    startLayout->addWidget(explanation, 0, Qt::AlignHCenter);
    layout->addWidget(m_start, 0, Qt::AlignHCenter);

    m_waiting->setFixedWidth(360);
    auto* waitLayout = new QVBoxLayout(m_waiting);
    waitLayout->setContentsMargins(14, 14, 14, 14);
    waitLayout->setSpacing(10);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setMaximumHeight(6);
    spinner->setTextVisible(false);
    waitLayout->addWidget(spinner);
    waitLayout->addWidget(secondary(L("Finish signing in in your browser…"), 332));
    auto* waitButtons = new QHBoxLayout;
    waitButtons->addStretch(1);
    waitButtons->addWidget(button(L("Open Browser Again"), this, [&cloud] { cloud.beginConnect(false, false); }));
    auto* cancel = button(L("Cancel"), this, [&cloud] { cloud.cancelConnect(); });
    cancel->setObjectName(QStringLiteral("cancelSignIn"));
    waitButtons->addWidget(cancel);
    waitButtons->addStretch(1);
    waitLayout->addLayout(waitButtons);
    layout->addWidget(m_waiting, 0, Qt::AlignHCenter);

    auto* messageLayout = new QVBoxLayout(m_message);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    auto* messageText = new QLabel;
    messageText->setObjectName(QStringLiteral("message"));
    // Texts from the server are shown exactly as sent, never as markup.
    messageText->setTextFormat(Qt::PlainText);
    messageText->setWordWrap(true);
    messageText->setMaximumWidth(360);
    messageLayout->addWidget(messageText, 0, Qt::AlignHCenter);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);

    auto* serverGroup = new QWidget;
    serverGroup->setFixedWidth(360);
    auto* groupLayout = new QVBoxLayout(serverGroup);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    auto* disclose = new QToolButton;
    disclose->setText(L("Server"));
    disclose->setCheckable(true);
    disclose->setArrowType(Qt::RightArrow);
    disclose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclose->setAutoRaise(true);
    auto* serverRow = new QWidget;
    auto* rowLayout = new QHBoxLayout(serverRow);
    rowLayout->setContentsMargins(0, 6, 0, 0);
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setPlaceholderText(CloudStore::defaultServer());
    m_use->setObjectName(QStringLiteral("useServer"));
    rowLayout->addWidget(m_server, 1);
    rowLayout->addWidget(m_use);
    serverRow->setVisible(false);
    groupLayout->addWidget(disclose, 0, Qt::AlignLeft);
    groupLayout->addWidget(serverRow);
    layout->addWidget(serverGroup, 0, Qt::AlignHCenter);
    connect(disclose, &QToolButton::toggled, this, [disclose, serverRow](bool open) {
        disclose->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        serverRow->setVisible(open);
        PrefLayout::refit();
    });
    connect(m_server, &QLineEdit::textChanged, this, [this] { update(); });
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> server = usableServer(m_server->text())) {
            m_cloud.setServerURL(*server);
            m_server->setText(*server);
        }
    });

    for (auto signal : {&CloudStore::pendingConnectStateChanged, &CloudStore::connectErrorChanged, &CloudStore::signedOutNoticeChanged,
                        &CloudStore::serverURLChanged})
        connect(&cloud, signal, this, [this] {
            update();
            PrefLayout::refit();
        });
    update();
}

void CloudSignIn::showEvent(QShowEvent* event)
{
    m_server->setText(m_cloud.serverURL());
    QWidget::showEvent(event);
}

void CloudSignIn::update()
{
    const bool pending = m_cloud.pendingConnectState().has_value();
    m_start->setVisible(!pending);
    m_waiting->setVisible(pending);
    auto* message = m_message->findChild<QLabel*>(QStringLiteral("message"));
    if (const auto& error = m_cloud.connectError()) {
        message->setText(*error);
        message->setStyleSheet(QStringLiteral("color: #d70015;"));
    } else if (const auto& notice = m_cloud.signedOutNotice()) {
        message->setText(*notice);
        message->setStyleSheet(QString());
        message->setForegroundRole(QPalette::PlaceholderText);
    }
    m_message->setVisible(m_cloud.connectError() || m_cloud.signedOutNotice());
    const std::optional<QString> usable = usableServer(m_server->text());
    m_use->setEnabled(usable && *usable != m_cloud.serverURL());
}

} // namespace pelmot
