#pragma once
// TFormTopMenu: the project kind chooser, shown at start-up when nothing else decides
// the kind and for every new project. The choice is kept as the setting "ProjectMode".
#include "platform/vcl/vcl.h"
#include "rvl/gui/Trbtnx.h"

#include <cstdint>

class TFormTopMenu : public TForm {
public:
    explicit TFormTopMenu(QWidget* owner = nullptr);
    ~TFormTopMenu() override;

    // The chosen kind; 0 when cancelled.
    std::int32_t Execute(std::int32_t offered);

    // Label n describes row n; a click checks the row, a double click also chooses it.
    class TRowLabel : public TLabel {
    public:
        TRowLabel(QWidget* parent, const std::string& name) : TLabel(parent, name) {}
        TNotifyEvent OnClick, OnDblClick;

    protected:
        void mouseReleaseEvent(QMouseEvent* event) override;
        void mouseDoubleClickEvent(QMouseEvent* event) override;
    };

    TPanel* PanelTitle;
    TImage* Image;
    TRadioButtonX* RadioButton1;
    TRadioButtonX* RadioButton2;
    TRadioButtonX* RadioButton3;
    TRadioButtonX* RadioButton4;
    TRadioButtonX* RadioButton5;
    TRowLabel* Label1;
    TRowLabel* Label2;
    TRowLabel* Label3;
    TRowLabel* Label4;
    TRowLabel* Label5;
    TButton* ButtonOk;
    TButton* ButtonClose;

    void ButtonOkClick(TObject* sender);
    void LabelClick(TObject* sender);
    // The width at which the title bar shows the whole caption.
    int TitleBarWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    int RowOf(TObject* sender) const;

    std::int32_t chosen_ = 0;
};
