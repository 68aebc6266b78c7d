// pellix's status window and about box: the suite's windows, except that the status
// window leaves the windows below it alone and the about box shows fixed texts.
#include "forms/statuswindow.h"
#include "forms/versiondialog.h"
#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/process.h"
#include "rvl/rvpath.h"

#include <QFont>

using namespace vcl;

namespace {

const char kAboutLine[] = "仮想ディスクをユーザーからユーザーへ届けます";

QFont Sized(const QFont& base, int points, bool bold)
{
    QFont font = base;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

namespace pellix {

std::string VersionText()
{
    const std::vector<std::string> fields = VersionFields();
    return "Version: " + fields[0] + "." + fields[1] + "." + fields[3];
}

std::vector<std::string> VersionFields()
{
    std::vector<std::string> fields;
    const std::string version = RVGetFileVersion(nullptr).Str();
    std::size_t at = 0;
    // Takes at most four parts between dots, so a fifth would be dropped. Without another dot,
    // substr takes the rest of the text and the loop ends, which also covers an empty version.
    while (fields.size() < 4) {
        const std::size_t dot = version.find('.', at);
        fields.push_back(version.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    // Fills a short version up with empty texts: "1.2" gives "1", "2" and two empty fields, so
    // callers may index 0 to 3 unchecked.
    fields.resize(4);
    return fields;
}

} // namespace pellix

// Has to run before the about box is opened, since MenuHelpAboutClick uses formVersion_ without a
// test.
void TFormMain::MakeSmallWindows()
{
    splash_ = new TFormSplash(this);
    splash_->setFont(font());
    splash_->LeaveFormsAlone(&pellix::DebugMode());
    formVersion_ = new TFormVersion(this);
    formVersion_->SetClientSize(298, 158);
}

void TFormMain::MenuHelpAboutClick(TObject*)
{
    TFormVersion& about = *formVersion_;
    // Without an Application object the product name stands in for the title.
    const std::string title = Application ? Application->Title() : std::string(kProductName);
    about.SetCaption(title);
    about.Label1->setFont(Sized(about.font(), 20, true));
    about.Label1->SetCaption(title);
    about.Label2->setFont(Sized(about.font(), 12, false));
    // The same version as the login page shows.
    about.Label2->SetCaption(pellix::VersionText());
    about.Label3->setFont(Sized(about.font(), 10, false));
    about.Label3->SetCaption(pellix::JText(kAboutLine));
    about.LabelStatus->SetCaption("");
    about.Button1->SetCaption("OK");
    about.ShowModal();
}
