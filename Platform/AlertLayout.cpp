#include "Platform/AlertLayout.h"

#include "Platform/ScreenFit.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace pelmot::platform::AlertLayout {

namespace {

// About as many characters as a line reads well with.
constexpr int readingCharacters = 56;
// The title bar's own share beside the title: the window manager's icon and buttons.
constexpr int titleBarButtons = 140;

int singleLineWidth(const QLabel& label)
{
    const QFontMetrics metrics = label.fontMetrics();
    int widest = 0;
    for (const QString& line : label.text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

int readingWidth(const QLabel& label)
{
    return std::min(singleLineWidth(label), label.fontMetrics().averageCharWidth() * readingCharacters);
}

// The alert's width beside its text column: the margins, and the icon with its spacing.
int besideText(const QMessageBox& alert)
{
    const QLayout* layout = alert.layout();
    if (!layout)
        return 0;
    const QMargins margins = layout->contentsMargins();
    int beside = margins.left() + margins.right();
    const auto* icon = alert.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    if (icon && !icon->pixmap().isNull())
        beside += icon->sizeHint().width() + alert.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    return beside;
}

// Qt sizes an alert to its one-line message and wraps the body to that width, however short the
// message is; and it leaves the title bar less room than window managers take for their buttons.
void widenText(QMessageBox& alert)
{
    auto* message = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* body = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    const bool hasBody = body && !body->text().isEmpty();
    QLabel* column = hasBody ? body : message;
    if (!column || column->text().isEmpty())
        return;
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int forTitle = QFontMetrics(titleFont).horizontalAdvance(alert.windowTitle()) + titleBarButtons - besideText(alert);
    const int width = std::max(readingWidth(*column), forTitle);
    // The body wraps to any width; a message on its own does not until Qt finds it too long, so
    // it is never given less than its line.
    if (hasBody || singleLineWidth(*column) <= width)
        column->setMinimumWidth(width);
}

void centre(QMessageBox& alert)
{
    const QWidget* owner = alert.parentWidget() ? alert.parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        ScreenFit::centre(alert, owner->frameGeometry());
        return;
    }
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        alert.setScreen(screen);
    ScreenFit::centre(alert);
}

// The widget's show comes before its own show handler sizes it; its window's show comes after
// that and before the window is mapped, the moment to place it.
class AlertFitter final : public QObject {
public:
    explicit AlertFitter(QMessageBox& alert)
        : QObject(&alert)
        , m_alert(alert)
    {
        setObjectName(name());
        alert.installEventFilter(this);
    }

    static QString name() { return QStringLiteral("pelmot-alert-fitter"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (watched == &m_alert) {
            widenText(m_alert);
            if (QWindow* window = m_alert.windowHandle())
                window->installEventFilter(this);
        } else if (watched == m_alert.windowHandle()) {
            centre(m_alert);
        }
        return false;
    }

private:
    QMessageBox& m_alert;
};

} // namespace

void giveReadingWidth(QLabel& text) { text.setMinimumWidth(readingWidth(text)); }

void fit(QMessageBox& alert)
{
    if (!alert.findChild<QObject*>(AlertFitter::name(), Qt::FindDirectChildrenOnly))
        new AlertFitter(alert);
}

} // namespace pelmot::platform::AlertLayout
