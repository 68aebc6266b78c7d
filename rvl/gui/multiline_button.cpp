#include "rvl/gui/multiline_button.h"

#include <QPainter>
#include <QStylePainter>
#include <algorithm>

namespace rvl_gui {
namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

QRect TextRect(const QAbstractButton* button, const QStyleOptionButton& option, const MultiLineParts& parts)
{
    QRect contents = button->style()->subElementRect(parts.contents, &option, button);
    contents.setRight(option.rect.right());
    return contents;
}
} // namespace

void PaintMultiLine(QAbstractButton* button, const QStyleOptionButton& option, const MultiLineParts& parts)
{
    QStylePainter painter(button);
    QStyleOptionButton indicator = option;
    // Indicator and text block are both centred vertically, as the system draws them.
    indicator.rect = button->style()->subElementRect(parts.indicator, &option, button);
    painter.drawPrimitive(parts.primitive, indicator);
    QRect text = TextRect(button, option, parts);
    painter.setPen(button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, kTextFlags, option.text);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(button);
        focus.rect = painter.boundingRect(text, kTextFlags, option.text);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

int MultiLineHeight(const QAbstractButton* button, const QStyleOptionButton& option, const MultiLineParts& parts, int width)
{
    QStyleOptionButton sized = option;
    sized.rect.setWidth(width);
    QRect text = TextRect(button, sized, parts);
    QRect needed = button->fontMetrics().boundingRect(text, kTextFlags, option.text);
    QRect box = button->style()->subElementRect(parts.indicator, &sized, button);
    return std::max(needed.height() + 4, box.height() + 4);
}

} // namespace rvl_gui
