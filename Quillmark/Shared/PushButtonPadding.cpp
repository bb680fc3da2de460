#include "Quillmark/Shared/PushButtonPadding.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace pelmot::PushButtonPadding {

namespace {
// The style the platform chose, with buttons wide enough for their text and the padding. A style
// sheet would do as much, but it would put every widget of the application under the slower
// style-sheet style, and the widgets' own sheets would have to repeat the rule.
class PaddedButtonStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents, const QWidget* widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (type != CT_PushButton || !button || button->text.isEmpty())
            return size;
        // The style centres the text, so the room is shared equally by both sides.
        const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
        size.setWidth(std::max(size.width(), contents.width() + 2 * (horizontal + frame)));
        return size;
    }
};
} // namespace

void install()
{
    if (!dynamic_cast<PaddedButtonStyle*>(QApplication::style()))
        QApplication::setStyle(new PaddedButtonStyle(QApplication::style()->name()));
}

} // namespace pelmot::PushButtonPadding
