#include "Quillmark/Settings/FileNameEditor.h"

#include "Localization/L10n.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Shared/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmot {

namespace {
constexpr std::int64_t counterMinimum = 1;
constexpr std::int64_t counterMaximum = 999999;

// A stepper that changes the stored number by one and stops at the bounds, but never pulls a
// stored number outside them back in just by showing it.
QWidget* counterStepper(SettingsStore& store)
{
    auto* label = new QLabel;
    auto* up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("nextCounter.up"));
    auto* down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("nextCounter.down"));
    SettingsControls::follow(store, label, [&store, label, up, down] {
        const std::int64_t counter = store.value().fileNameTemplate.nextCounter;
        label->setText(L("Auto-increment next number: %d", counter));
        up->setEnabled(counter < counterMaximum);
        down->setEnabled(counter > counterMinimum);
    });
    auto step = [&store](std::int64_t by) {
        store.modify([by](CaptureSettings& s) {
            std::int64_t& counter = s.fileNameTemplate.nextCounter;
            counter = std::clamp(counter + by, counterMinimum, counterMaximum);
        });
    };
    QObject::connect(up, &QToolButton::clicked, label, [step] { step(+1); });
    QObject::connect(down, &QToolButton::clicked, label, [step] { step(-1); });
    return PrefLayout::line({down, up, label}, 4);
}

// The whole name, broken wherever a line is full: names have few spaces to wrap at, and the sheet
// keeps its width however long the template makes them.
class NamePreview final : public QLabel {
public:
    NamePreview()
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins margins = contentsMargins();
        const QRect room(0, 0, std::max(1, width - margins.left() - margins.right()), QWIDGETSIZE_MAX);
        return fontMetrics().boundingRect(room, flags, text()).height() + margins.top() + margins.bottom();
    }
    QSize sizeHint() const override { return {0, heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), flags, text());
    }

private:
    static constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
};
} // namespace

QString FileNameEditor::preview(const CaptureSettings& settings, const QDateTime& now)
{
    const FileNameTemplate::Context context{.date = now, .app = QStringLiteral("Firefox"), .type = QStringLiteral("Screenshot")};
    QString name = settings.fileNameTemplate.render(context).name;
    if (settings.retinaSuffix)
        name += QStringLiteral("@2x");
    return name + QLatin1Char('.') + (settings.imageFormat == ImageFormat::jpg ? QStringLiteral("jpg") : QStringLiteral("png"));
}

FileNameEditor::FileNameEditor(SettingsStore& store, QWidget* parent, Clock now)
    : QDialog(parent)
{
    using namespace SettingsControls;
    setWindowTitle(L("File name"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* title = new QLabel(L("File name"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto* hint = new QLabel(L("Type text and add elements to create a custom format:"));
    hint->setForegroundRole(QPalette::PlaceholderText);

    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("fileNameTemplate.format"));
    // The sheet is 560 points wide with its padding, and wider only where the element buttons'
    // titles need more; a minimum set on the sheet itself would keep the layout from widening it.
    field->setMinimumWidth(520);
    follow(store, field, [&store, field] {
        // Rewriting the text would throw the cursor to the end while the user types.
        if (field->text() != store.value().fileNameTemplate.format) {
            const QSignalBlocker quiet(field);
            field->setText(store.value().fileNameTemplate.format);
        }
    });
    connect(field, &QLineEdit::textEdited, field, [&store](const QString& text) {
        store.modify([&](CaptureSettings& s) { s.fileNameTemplate.format = text; });
    });

    auto* tokens = new QWidget;
    auto* tokenRow = new QHBoxLayout(tokens);
    tokenRow->setContentsMargins(0, 0, 0, 0);
    tokenRow->setSpacing(5);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    for (FileNameTemplate::Token token : allCases<FileNameTemplate::Token>()) {
        // Tool buttons are as wide as their titles, where push buttons would keep a minimum width
        // that squeezes eleven of them into clipped titles; nor can one take Return from "Done".
        auto* button = new QToolButton;
        button->setText(pelmot::title(token));
        button->setFont(small);
        button->setFocusPolicy(Qt::TabFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QToolButton::clicked, button, [&store, token] {
            store.modify([token](CaptureSettings& s) { s.fileNameTemplate.format += FileNameTemplate::placeholder(token); });
        });
        tokenRow->addWidget(button);
    }
    tokenRow->addStretch(1);

    auto* previewLabel = new NamePreview;
    previewLabel->setObjectName(QStringLiteral("preview"));
    previewLabel->setForegroundRole(QPalette::PlaceholderText);
    follow(store, previewLabel, [this, &store, previewLabel, now] {
        previewLabel->setText(preview(store.value(), now()));
        // The sheet's height follows the lines the name takes, measured once the new text is laid
        // out; its width stays.
        if (isVisible())
            QTimer::singleShot(0, this, [this] { resize(width(), heightForWidth(width())); });
    });

    auto* restore = new QPushButton(L("Restore Defaults"));
    connect(restore, &QPushButton::clicked, restore, [&store] {
        store.modify([](CaptureSettings& s) { s.fileNameTemplate = FileNameTemplate::defaultTemplate(); });
    });
    auto* done = new QPushButton(L("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(restore);
    bottom->addStretch(1);
    bottom->addWidget(done);

    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(new QLabel(L("Preview:")), 0, Qt::AlignTop);
    previewRow->addWidget(previewLabel, 1);

    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(field);
    layout->addWidget(tokens);
    layout->addLayout(previewRow);
    layout->addWidget(checkBox(
        store, L("Use UTC time zone"), "fileNameTemplate.useUTC", [](const CaptureSettings& s) { return s.fileNameTemplate.useUTC; },
        [](CaptureSettings& s, bool on) { s.fileNameTemplate.useUTC = on; }));
    layout->addWidget(checkBox(
        store, L("Remove illegal characters"), "fileNameTemplate.removeIllegalCharacters",
        [](const CaptureSettings& s) { return s.fileNameTemplate.removeIllegalCharacters; },
        [](CaptureSettings& s, bool on) { s.fileNameTemplate.removeIllegalCharacters = on; }));
    layout->addWidget(counterStepper(store));
    layout->addLayout(bottom);
}

} // namespace pelmot
