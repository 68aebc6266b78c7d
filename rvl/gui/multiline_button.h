#pragma once
// Painting for the multi-line radio button and check box: the caption wraps at the
// control's width (the system's BS_MULTILINE), the indicator stays at the left.
#include <QAbstractButton>
#include <QSize>
#include <QStyle>
#include <QStyleOptionButton>
#include <string>

namespace rvl_gui {

inline constexpr unsigned BS_MULTILINE = 0x2000;

struct MultiLineParts {
    QStyle::SubElement indicator;
    QStyle::SubElement contents;
    QStyle::PrimitiveElement primitive;
};

inline constexpr MultiLineParts kRadioParts{QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents,
                                            QStyle::PE_IndicatorRadioButton};
inline constexpr MultiLineParts kCheckParts{QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxContents,
                                            QStyle::PE_IndicatorCheckBox};

void PaintMultiLine(QAbstractButton* button, const QStyleOptionButton& option, const MultiLineParts& parts);
// The height the wrapped caption needs at the given width.
int MultiLineHeight(const QAbstractButton* button, const QStyleOptionButton& option, const MultiLineParts& parts, int width);

// A button control of the forms layer with the caption wrapped.
template <class Base, const MultiLineParts& Parts>
class MultiLine : public Base {
public:
    MultiLine(QWidget* owner, const std::string& name, const std::string& caption) : Base(owner, name, caption)
    {
        QSizePolicy policy = this->sizePolicy();
        policy.setHeightForWidth(true);
        this->setSizePolicy(policy);
    }
    // The button style bits of the window (BS_MULTILINE among them).
    unsigned ButtonStyle() const { return BS_MULTILINE; }

    QSize sizeHint() const override
    {
        QSize plain = Base::sizeHint();
        return {plain.width(), heightForWidth(this->width() > 0 ? this->width() : plain.width())};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QStyleOptionButton option;
        this->initStyleOption(&option);
        return MultiLineHeight(this, option, Parts, width);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStyleOptionButton option;
        this->initStyleOption(&option);
        PaintMultiLine(this, option, Parts);
    }
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

} // namespace rvl_gui
