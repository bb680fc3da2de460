/*
 * Shows either the sign-in form or the account card, depending on whether the cloud store is
 * signed in. Both are built once in the constructor and stay alive; later changes only switch
 * their visibility and refill their labels. Data flows one way, from the store's signals through
 * small refill functions into the widgets, while clicks call the store or open one of its links.
 * Since a text may take more or fewer lines after a change, the handlers end by refitting the
 * window.
 */
#include "Quillmark/Settings/CloudPane.h"

#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Localization/QtTranslations.h"
#include "Quillmark/Settings/CloudSignIn.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/WallpaperPane.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
// Draws a filled circle with the user's initials. The 140 pixels at a ratio of 2 make a canvas of
// 70 by 70 points, the size of the label that shows it, so all coordinates below are in points.
QPixmap avatar(const CloudStore::User& user)
{
    // A colour that cannot be turned into a QColor gives way to a fixed blue-green.
    const QColor fill = WallpaperPane::colour(user.color.value_or(QString())).value_or(QColor::fromRgbF(0.45f, 0.8f, 0.7f));
    QPixmap picture(140, 140);
    picture.setDevicePixelRatio(2.0);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 70, 70));
    QFont font = QApplication::font();
    // Scaled from a 13-point base, so a 10-point application font gives 26 * 10 / 13 = 20.
    font.setPointSizeF(26 * font.pointSizeF() / 13.0);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 70, 70), Qt::AlignCenter, user.initials);
    return picture;
}

// At least this wide, wider for a longer text; buttons stacked in one column share its width.
QPushButton* wideButton(const QString& title, const char* name)
{
    auto* button = new QPushButton(LiteralText::title(title));
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(170);
    return button;
}

// The account and plan lines share the card's padding.
QHBoxLayout* cardRow(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    return layout;
}

} // namespace

// Returns a value from 0 to 1 for non-negative use. Unknown usage or a quota of zero or less
// counts as 0, which also avoids the division, and use above the quota is capped: 12 of 10 gives
// 1, 3 of 4 gives 0.75.
double CloudPane::usedFraction(const std::optional<CloudStore::Usage>& usage)
{
    if (!usage || usage->quotaBytes <= 0)
        return 0;
    return std::min(1.0, double(usage->usedBytes) / double(usage->quotaBytes));
}

QString CloudPane::usageText(const std::optional<CloudStore::Usage>& usage)
{
    if (!usage)
        return L("Loading…");
    // Rounded to the nearest whole percent, so 0.754 reads 75% and 0.996 already reads 100%.
    // Thanks to the cap it does not go past 100%.
    return L("%@ plan, %d%% of %@ used", L(usage->plan), static_cast<long long>(std::round(usedFraction(usage) * 100)),
             QtTranslations::dataSize(usage->quotaBytes));
}

CloudPane::CloudPane(SettingsStore& store, CloudStore& cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    m_signIn = new CloudSignIn(cloud);
    m_card = signedInCard(store);
    // Both widgets are made without a parent and become children of the pane here, through its
    // layout.
    layout->addWidget(m_signIn);
    layout->addWidget(m_card);
    layout->addSpacing(26);
    // Needs both widgets to exist. It is called once by hand because the signal reports only later
    // changes.
    showAccount();
    // Connected after signedInCard has made its own connection to the same signal. Qt runs slots
    // in the order they were connected, so the labels already hold the new account when the refit
    // measures them.
    connect(&cloud, &CloudStore::userChanged, this, [this] {
        showAccount();
        PrefLayout::refit(this);
    });
}

// Asks for fresh account data whenever the page appears, not only when it is built; without a
// sign-in there is nothing to ask for.
void CloudPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_cloud.isSignedIn())
        m_cloud.refresh();
}

// Sets both from one value, so exactly one of the two is meant to be seen.
void CloudPane::showAccount()
{
    const bool signedIn = m_cloud.isSignedIn();
    m_signIn->setVisible(!signedIn);
    m_card->setVisible(signedIn);
}

// A link goes to the desktop only if the store's isTrustedLink accepts it. A missing or refused
// one beeps, so the click does not seem to do nothing.
void CloudPane::open(const std::optional<QUrl>& link)
{
    if (link && m_cloud.isTrustedLink(*link))
        QDesktopServices::openUrl(*link);
    else
        QApplication::beep();
}

// Returns a wrapper without a parent, which the caller must put in a layout. The refill functions
// made here hold plain pointers to the widgets, so each is connected with a widget or the pane as
// context and stops with it.
QWidget* CloudPane::signedInCard(SettingsStore& store)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("account"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* account = new QWidget;
    QHBoxLayout* accountRow = cardRow(account);
    auto* picture = new QLabel;
    picture->setFixedSize(70, 70);
    auto* name = new QLabel;
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 15.0 / 13.0);
    name->setFont(nameFont);
    auto* email = new QLabel;
    email->setForegroundRole(QPalette::PlaceholderText);
    // Account texts come from the server and are shown as sent, never as markup, on more lines
    // when long.
    for (QLabel* text : {name, email}) {
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
    }
    auto* who = new QVBoxLayout;
    who->setSpacing(6);
    who->addWidget(name);
    who->addWidget(email);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    QPushButton* manage = wideButton(L("Manage Account"), "manageAccount");
    QPushButton* switchAccount = wideButton(L("Switch Account…"), "switchAccount");
    QPushButton* signOut = wideButton(L("Sign Out"), "signOut");
    buttons->addWidget(manage);
    buttons->addWidget(switchAccount);
    buttons->addWidget(signOut);
    accountRow->addWidget(picture);
    accountRow->addLayout(who);
    accountRow->addStretch(1);
    accountRow->addLayout(buttons);
    connect(manage, &QPushButton::clicked, this, [this] { open(m_cloud.accountURL()); });
    connect(switchAccount, &QPushButton::clicked, this, [this] { m_cloud.beginConnect(true, false); });
    connect(signOut, &QPushButton::clicked, this, [this] { m_cloud.signOut(); });
    auto showUser = [this, account, picture, name, email] {
        const std::optional<CloudStore::User>& user = m_cloud.user();
        account->setVisible(user.has_value());
        // Returns before the labels are touched, as there is no user to read from.
        if (!user)
            return;
        picture->setPixmap(avatar(*user));
        name->setText(user->name);
        email->setText(user->email);
    };
    // Fills the row with whatever the store knows already; without this it would stay blank until
    // the next change.
    showUser();
    connect(&m_cloud, &CloudStore::userChanged, account, showUser);

    auto* plan = new QWidget;
    QHBoxLayout* planRow = cardRow(plan);
    auto* bar = new QProgressBar;
    // A thousand steps let the bar move in tenths of a percent: 0.754 sets it to 754, while the
    // text beside it says 75%.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedWidth(300);
    auto* usage = new QLabel;
    usage->setObjectName(QStringLiteral("usage"));
    usage->setForegroundRole(QPalette::PlaceholderText);
    usage->setWordWrap(true);
    // Names the plan as the server does.
    usage->setTextFormat(Qt::PlainText);
    auto* planColumn = new QVBoxLayout;
    planColumn->setSpacing(8);
    planColumn->addWidget(bar);
    planColumn->addWidget(usage);
    QPushButton* managePlan = wideButton(L("Manage Plan"), "managePlan");
    connect(managePlan, &QPushButton::clicked, this, [this] { open(m_cloud.planURL()); });
    planRow->addLayout(planColumn);
    planRow->addStretch(1);
    planRow->addWidget(managePlan);
    // Bar and text are set from the same usage, so they change together. Before any has arrived,
    // the bar stands at 0 next to the loading text.
    auto showUsage = [this, bar, usage] {
        bar->setValue(int(std::lround(usedFraction(m_cloud.usage()) * 1000)));
        usage->setText(usageText(m_cloud.usage()));
    };
    showUsage();
    // The usage arrives after the account is shown, and its line may wrap where "Loading…" did not.
    connect(&m_cloud, &CloudStore::usageChanged, plan, [showUsage, usage] {
        showUsage();
        PrefLayout::refit(usage);
    });

    auto* more = new QPushButton(L("View more settings on Pelmot Cloud…"));
    more->setFlat(true);
    // Leads to the same address as the Manage Plan button.
    connect(more, &QPushButton::clicked, this, [this] { open(m_cloud.planURL()); });

    auto* forgotten = new QLabel(L("This sign-in won’t be remembered: no keyring (Secret Service) answered. Sign in "
                                   "again after Pelmot quits, or start your desktop’s keyring first."));
    forgotten->setObjectName(QStringLiteral("signInNotRemembered"));
    forgotten->setWordWrap(true);
    forgotten->setForegroundRole(QPalette::PlaceholderText);
    forgotten->setContentsMargins(20, 0, 20, 12);
    forgotten->setVisible(!m_cloud.isSignInRemembered());
    connect(&m_cloud, &CloudStore::signInRememberedChanged, forgotten, [this, forgotten] {
        forgotten->setVisible(!m_cloud.isSignInRemembered());
        // The notice takes up height only while it is shown, so the window has to follow when it
        // comes or goes.
        PrefLayout::refit(this);
    });

    layout->addWidget(account);
    layout->addWidget(forgotten);
    layout->addWidget(PrefLayout::divider());
    layout->addWidget(plan);
    layout->addWidget(PrefLayout::divider());
    layout->addWidget(uploadOptions(store));
    // The wrapper lets the flat button sit below the card's frame and still appear and vanish with
    // the card.
    auto* outer = new QWidget;
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(card);
    outerLayout->addWidget(more, 0, Qt::AlignHCenter);
    return outer;
}

QWidget* CloudPane::uploadOptions(SettingsStore& store)
{
    using namespace SettingsControls;
    QComboBox* quality = menu(store, "cloudQuality", optionEntries<CloudQuality>(), &CaptureSettings::cloudQuality);
    // Wider where a translated choice needs it.
    quality->setMinimumWidth(230);
    // A yes-or-no setting shown as two named choices: the first stores false, the second true.
    QComboBox* link = menu<bool>(store, "cloudCopyDirectLink", {{L("Pelmot Cloud link"), false}, {L("Direct file link"), true}},
                                 &CaptureSettings::cloudCopyDirectLink);
    link->setMinimumWidth(230);
    QWidget* options = PrefLayout::section({
        PrefLayout::row(L("Screenshot quality"),
                        {quality, PrefLayout::note(L("The \"Optimized for sharing\" option offers perfect balance between quality and loading time."))}),
        PrefLayout::row(L("Copy to clipboard"), {link, checkBox(store, L("Copy link when upload finishes"), "cloudCopyLink", &CaptureSettings::cloudCopyLink)}),
        PrefLayout::row(L("Tray"), {checkBox(store, L("Show recently uploaded media"), "cloudShowRecentUploads", &CaptureSettings::cloudShowRecentUploads)}),
        PrefLayout::row(L("Upload"), {checkBox(store, L("Ask for name & show advanced options"), "cloudAskForOptions", &CaptureSettings::cloudAskForOptions),
                                      PrefLayout::note(L("Set name, tags, access and self-destruct time for every upload."))}),
    });
    // Replaces the section's own margins. The card's layout has none, so the space between these
    // rows and its frame comes from here.
    options->layout()->setContentsMargins(0, 22, 20, 22);
    return options;
}

} // namespace pelmot
