#pragma once
// TFormDiscInfo: a disc's header as text (name, folder, sessions, status and every
// track entry), for diagnostics.
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <string>

class RVQuarn;
class RVQuarnds;

class TFormDiscInfo : public vcl::TForm {
public:
    explicit TFormDiscInfo(vcl::TForm* owner);
    ~TFormDiscInfo() override;

    // Fills the memo for the disc (its drive, when one holds it, opened and closed
    // again first so that the header read is the one the drive wrote) and shows it.
    int Execute(RVQuarn* disc, RVQuarnds* drives = nullptr);
    // The memo's text for a disc.
    static std::string DumpText(const RVQuarn& disc);

    vcl::TMemo* Memo;
    vcl::TPanel* Panel;
    vcl::TButton* ButtonClose;
};

// The track dump as the driver report dialog runs it: created, executed, deleted.
int ShowDiscInfo(vcl::TForm* owner, RVQuarn* disc, RVQuarnds* drives = nullptr);
