#include "Quillmark/Onboarding/OnboardingWindow.h"

#include "Localization/L10n.h"
#include "Platform/FloatingWindows.h"
#include "Platform/ScreenFit.h"
#include "Quillmark/Onboarding/OnboardingPages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// Four dots, the current page's in the accent colour; they show the place and are not buttons.
class PageDots : public QWidget {
public:
    explicit PageDots(const int& page)
        : m_page(page)
    {
        setFixedSize(4 * 7 + 3 * 6, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int dot = 0; dot <= OnboardingWindow::lastPage; ++dot) {
            QColor colour = palette().color(dot == m_page ? QPalette::Highlight : QPalette::PlaceholderText);
            if (dot != m_page)
                colour.setAlphaF(0.35f);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(dot * 13, 0, 7, 7));
        }
    }

private:
    const int& m_page;
};
} // namespace

OnboardingWindow::OnboardingWindow(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, PermissionProbes probes,
    std::function<void()> finish, QWidget* parent)
    : KeptWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_shortcuts(shortcuts)
    , m_system(system)
    , m_probes(std::move(probes))
    , m_finish(std::move(finish))
    , m_content(new QVBoxLayout)
    , m_dots(new PageDots(m_page))
    , m_back(new QPushButton(L("Back")))
    , m_next(new QPushButton)
{
    setObjectName(QStringLiteral("onboarding"));
    // Where the screen is shorter than the guide with a title bar (two pixels to the point on a
    // screen of 1080 leaves 540 points), the guide takes what there is and its pages scroll above
    // the buttons, which stay in view.
    setFixedSize(platform::ScreenFit::bounded(*this, QSize(620, 560)));
    platform::ScreenFit::watch(*this);
    platform::FloatingWindows::openAbovePanels(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content->setContentsMargins(40, 36, 40, 0);
    auto* pages = new QWidget;
    pages->setLayout(m_content);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pages"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(pages);
    scroll->viewport()->setAutoFillBackground(false);
    pages->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 20, 20, 20);
    // Set here, as the window's own stack has none to pass on.
    bar->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    bar->addWidget(m_dots);
    bar->addStretch(1);
    bar->addWidget(m_back);
    bar->addWidget(m_next);
    layout->addLayout(bar);
    m_back->setObjectName(QStringLiteral("back"));
    m_next->setObjectName(QStringLiteral("next"));
    m_back->setAutoDefault(false);
    m_next->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_page == lastPage)
            m_finish();
        else
            showPage(m_page + 1);
    });
    showPage(0);
}

// Return answers the main button on every page, as it would in a dialog.
void OnboardingWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        m_next->click();
    else
        QWidget::keyPressEvent(event);
}

void OnboardingWindow::showPage(int page)
{
    m_page = page;
    delete m_current;
    m_current = makePage(page);
    m_content->addWidget(m_current);
    // A layout shows a new child of a visible window only once the event loop runs again.
    if (isVisible())
        m_current->show();
    m_back->setVisible(page > 0);
    m_next->setText(page == lastPage ? L("Start Using Pelmot") : L("Continue"));
    m_next->setFocus();
    m_dots->update();
}

QWidget* OnboardingWindow::makePage(int page)
{
    switch (page) {
    case 0:
        return OnboardingPages::welcome();
    case 1:
        return OnboardingPages::permissions(m_probes);
    case 2:
        return OnboardingPages::shortcuts(m_shortcuts, m_system);
    default:
        return OnboardingPages::startup();
    }
}

} // namespace pelmot
