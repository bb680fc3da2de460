#include "Quillmark/Selection/SavedAreaNamePrompt.h"

#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace pelmot {

SavedAreaNamePrompt::SavedAreaNamePrompt(const Rect& rect, const QString& suggested, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(suggested, this))
    // Not the focus window: the menu the prompt was chosen from had it, and has closed.
    , m_returnTo(QGuiApplication::topLevelAt(
          toQtPoint(Point{rect.midX(), rect.midY()}, platform::Screens::primaryHeight()).toPoint()))
{
    setWindowTitle(L("Save Area"));
    // The overlays are stacked above everything the window manager stacks, so the prompt goes
    // past it too, mapped above them, and takes the keyboard itself when shown.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);

    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(L("Save Area"), this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);

    // Truncated, unlike the rounded size the menus show: the prompt shows what was selected.
    const auto whole = [](double side) { return QString::number(static_cast<qint64>(std::trunc(side))); };
    auto* info = new QLabel(L("Saved areas appear in the area’s right-click menu and the size menu in the toolbar.")
                                + u'\n' + whole(rect.width()) + QStringLiteral(" × ") + whole(rect.height()),
                            this);
    info->setWordWrap(true);
    info->setTextFormat(Qt::PlainText);
    layout->addWidget(info);

    m_field->setPlaceholderText(L("Name"));
    m_field->setFixedSize(260, 24);
    layout->addWidget(m_field);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(L("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_field->setFocus();
}

void SavedAreaNamePrompt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    m_field->setFocus();
}

void SavedAreaNamePrompt::done(int result)
{
    // Unmapping the window that has the keyboard lets the window manager give it to one of its own
    // windows, after anything asked for later: the keyboard goes back while the prompt still shows.
    if (m_returnTo && m_returnTo->isVisible())
        m_returnTo->requestActivate();
    QDialog::done(result);
}

void SavedAreaNamePrompt::paintEvent(QPaintEvent*)
{
    // No window manager draws its frame.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

std::optional<QString> SavedAreaNamePrompt::answer() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return m_field->text();
}

std::optional<QString> SavedAreaNamePrompt::ask(const Rect& rect, const QString& suggested)
{
    SavedAreaNamePrompt prompt(rect, suggested);
    prompt.adjustSize();
    // Placed by us, in the middle of the screen that shows the area.
    const QPoint centre = toQtPoint(Point{rect.midX(), rect.midY()}, platform::Screens::primaryHeight()).toPoint();
    if (const QScreen* screen = QGuiApplication::screenAt(centre))
        prompt.move(screen->geometry().center() - prompt.rect().center());
    prompt.exec();
    return prompt.answer();
}

} // namespace pelmot
