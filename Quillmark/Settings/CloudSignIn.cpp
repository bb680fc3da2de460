#include "Quillmark/Settings/CloudSignIn.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/PrefLayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmot {

namespace {
// Wide enough for a failure that names a long server address to read on a few lines.
constexpr int columnWidth = 460;
constexpr int noticeSpacing = 6;

QPushButton* button(const QString& title, QWidget* parent, std::function<void()> action)
{
    auto* button = new QPushButton(title, parent);
    QObject::connect(button, &QPushButton::clicked, parent, std::move(action));
    return button;
}

// Wrapped, centred grey text. It must be laid out across its column's whole width (no alignment
// of its own there), so that the column asks it for its height at that width.
QLabel* secondary(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// `text` with every run of it too wide for a line of `width` made breakable between any two
// characters, as a server address with one long path segment is: a label breaks lines only
// between words and would cut such a run at both ends.
QString breakableAnywhere(const QString& text, const QFontMetrics& metrics, int width)
{
    static const QRegularExpression runs(QStringLiteral("\\S+"));
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& run : runs.globalMatch(text)) {
        result += text.mid(done, run.capturedStart() - done);
        done = run.capturedEnd();
        const QString word = run.captured();
        if (metrics.horizontalAdvance(word) <= width) {
            result += word;
            continue;
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
            if (from > 0)
                result += QChar(0x200B);  // zero width space: a break opportunity that draws nothing
            result += word.mid(from, to - from);
            from = to;
        }
    }
    return result + text.mid(done);
}

QVBoxLayout* column(QWidget* holder, int margin = 0)
{
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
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
    , m_message(secondary())
    , m_server(new QLineEdit)
    , m_use(new QPushButton(L("Use")))
{
    // A column of fixed width between two stretches: a horizontal layout hands each item its
    // share of the width before asking its height, which wrapped text needs.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setFixedWidth(columnWidth);
    outer->addStretch(1);
    outer->addWidget(content);
    outer->addStretch(1);
    QVBoxLayout* layout = column(content);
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
    layout->addWidget(secondary(L("Upload screenshots and recordings and share them with a link.")));

    QVBoxLayout* startLayout = column(m_start);
    startLayout->setSpacing(10);
    auto* signIn = button(L("Sign in with Pelmot Cloud"), this, [&cloud] { cloud.beginConnect(false, false); });
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setIcon(platform::Symbols::icon(QStringLiteral("arrow.up.forward.app")));
    signIn->setMinimumWidth(280);
    signIn->setDefault(true);
    // The settings window is no dialog, so its default button answers no key by itself: Return
    // and Enter reach it through shortcuts that hold while the button's column shows.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), m_start), &QShortcut::activated, signIn, &QPushButton::click);
    auto* create = button(L("Create a free account"), this, [&cloud] { cloud.beginConnect(false, true); });
    create->setFlat(true);
    startLayout->addWidget(signIn, 0, Qt::AlignHCenter);
    startLayout->addWidget(create, 0, Qt::AlignHCenter);
    startLayout->addWidget(secondary(L("Your browser opens; sign in there and press Connect. No password is stored in Pelmot.")));
    layout->addWidget(m_start);
    m_waiting = waitingBox();
    layout->addWidget(m_waiting);

    // Plain text, like all secondary text: a text from the server is shown as sent, never as markup.
    m_message->setObjectName(QStringLiteral("message"));
    layout->addWidget(messageLine());
    layout->addWidget(serverGroup());

    for (auto signal : {&CloudStore::pendingConnectStateChanged, &CloudStore::unopenedSignInPageChanged,
                        &CloudStore::connectErrorChanged, &CloudStore::signedOutNoticeChanged, &CloudStore::serverURLChanged})
        connect(&cloud, signal, this, [this] {
            update();
            PrefLayout::refit(this);
        });
    update();
}

QWidget* CloudSignIn::waitingBox()
{
    auto* box = new QWidget;
    QVBoxLayout* layout = column(box, 14);
    layout->setSpacing(10);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setMaximumHeight(6);
    spinner->setTextVisible(false);
    layout->addWidget(spinner);
    m_waitingText = secondary();
    m_waitingText->setObjectName(QStringLiteral("waitingText"));
    layout->addWidget(m_waitingText);
    m_unopenedAddress = new QLineEdit;
    m_unopenedAddress->setObjectName(QStringLiteral("signInAddress"));
    m_unopenedAddress->setReadOnly(true);
    layout->addWidget(m_unopenedAddress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_openAgain = button(L("Open Browser Again"), this, [this] { m_cloud.beginConnect(false, false); });
    buttons->addWidget(m_openAgain);
    m_copyAddress = button(L("Copy Address"), this, [this] { QGuiApplication::clipboard()->setText(m_unopenedAddress->text()); });
    m_copyAddress->setObjectName(QStringLiteral("copySignInAddress"));
    buttons->addWidget(m_copyAddress);
    auto* cancel = button(L("Cancel"), this, [this] { m_cloud.cancelConnect(); });
    cancel->setObjectName(QStringLiteral("cancelSignIn"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return box;
}

QWidget* CloudSignIn::messageLine()
{
    m_messageLine = new QWidget;
    auto* line = new QHBoxLayout(m_messageLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(noticeSpacing);
    m_noticeSymbol = new QLabel;
    m_noticeSymbol->setObjectName(QStringLiteral("noticeSymbol"));
    const int size = m_message->fontMetrics().height();
    m_noticeSymbol->setPixmap(platform::Symbols::pixmap(QStringLiteral("exclamationmark.circle"), size,
                                                        palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    m_noticeSymbol->setFixedSize(size, size);
    line->addStretch(1);
    line->addWidget(m_noticeSymbol, 0, Qt::AlignTop);
    line->addWidget(m_message);
    line->addStretch(1);
    return m_messageLine;
}

QWidget* CloudSignIn::serverGroup()
{
    auto* group = new QWidget;
    QVBoxLayout* groupLayout = column(group);
    auto* disclose = new QToolButton;
    disclose->setObjectName(QStringLiteral("serverDisclosure"));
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
    connect(disclose, &QToolButton::toggled, this, [disclose, serverRow](bool open) {
        disclose->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        serverRow->setVisible(open);
        PrefLayout::refit(serverRow);
    });
    connect(m_server, &QLineEdit::textChanged, this, [this] { update(); });
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> server = usableServer(m_server->text())) {
            m_cloud.setServerURL(*server);
            m_server->setText(*server);
        }
    });
    return group;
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
    const std::optional<QUrl>& unopened = m_cloud.unopenedSignInPage();
    m_waitingText->setText(unopened ? L("No browser could be opened. Copy this address into a browser to sign in:")
                                    : L("Finish signing in in your browser…"));
    m_unopenedAddress->setVisible(unopened.has_value());
    m_unopenedAddress->setText(unopened ? unopened->toString(QUrl::FullyEncoded) : QString());
    m_unopenedAddress->setCursorPosition(0);
    m_copyAddress->setVisible(unopened.has_value());
    m_openAgain->setVisible(!unopened);

    const std::optional<QString>& error = m_cloud.connectError();
    const std::optional<QString>& notice = m_cloud.signedOutNotice();
    const bool symbol = !error && notice;
    if (error || notice) {
        const int room = columnWidth - (symbol ? m_noticeSymbol->width() + noticeSpacing : 0);
        m_message->setText(breakableAnywhere(error ? *error : *notice, m_message->fontMetrics(), room));
        // As wide as its longest line, so that a short notice stands centred with its symbol.
        const QRect lines = m_message->fontMetrics().boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX), Qt::TextWordWrap,
                                                                  m_message->text());
        m_message->setFixedWidth(std::min(room, lines.width() + 1));
        m_message->setStyleSheet(error ? QStringLiteral("color: #d70015;") : QString());
    }
    m_noticeSymbol->setVisible(symbol);
    m_messageLine->setVisible(error || notice);
    const std::optional<QString> usable = usableServer(m_server->text());
    m_use->setEnabled(usable && *usable != m_cloud.serverURL());
}

} // namespace pelmot
