#pragma once
// The writer's small help message window: one text on a panel, placed over the
// form it explains, not modal.
#include "platform/vcl/vcl.h"

#include <string>

class TFormHelp : public vcl::TForm {
public:
    explicit TFormHelp(QWidget* owner);
    ~TFormHelp() override;

    // Puts the text in, grows the window to fit it and shows it.
    void SetText(const std::string& text);

    vcl::TPanel* Panel = nullptr;
    vcl::TLabel* LabelMessage = nullptr;
};
