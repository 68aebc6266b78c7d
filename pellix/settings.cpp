// The main window's settings under HKEY_CURRENT_USER\Software\KAVRIN\Pellix.
#include "forms/listviewlayout.h"
#include "pellix/formmain.h"
#include "pellix/process.h"
#include "pellix/savedpassword.h"
#include "rvl/rvregistry.h"

#include <cstdio>

using namespace vcl;

namespace {

// The server the history starts with: this computer's own server.
const char kDefaultHost[] = "myserver";

// Splits at CR and at LF and drops empty lines, so a CR LF pair acts as one break: "a\r\n\r\nb"
// gives a and b, and an empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The last line gets its line end too; Lines adds no empty entry for it, so a list without empty
// entries comes back unchanged.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

void TFormMain::LoadSettings()
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, kPellixKey);
    // SaveSettings sets this count to 0, so the subkeys are read only until the first save; from
    // then on the list comes from SendTos.
    int count = key.ReadInt("SendToCount", 0);
    std::vector<std::string> sendTos;
    if (count != 0) {
        // The older form of the addressee history: one subkey per entry.
        for (int i = 0; i < count; ++i) {
            char path[64];
            std::snprintf(path, sizeof path, "%s\\SendTo%03d", kPellixKey, i);
            RVRegistry2 entry(platform::HKEY_CURRENT_USER, path);
            std::string name;
            if (entry.ReadString("Name", name))
                sendTos.push_back(name);
        }
    } else {
        std::string text;
        if (key.ReadString("SendTos", text))
            sendTos = Lines(text);
    }
    for (const std::string& name : sendTos)
        ComboBoxSendTo->Items().Add(name);
    ComboBoxPWMode->SetItemIndex(key.ReadInt("PopupMode", 0));
    ComboBoxPWComment->SetItemIndex(key.ReadInt("PopupComment", 0));
    UpDownPolling->SetPosition(key.ReadInt("PolingPeliod", 5));
    key.ReadString("SendPath", sendPath_);
    key.ReadString("RecvPath", recvPath_);
    // The registry value is a signed int, and the casts here and in SaveSettings carry the upper
    // half of the range through it: 3000000000 is stored as -1294967296 and comes back as
    // 3000000000.
    LastItemTime = static_cast<std::uint32_t>(key.ReadInt("LastItemTime", 0));

    PELLIXU& user = pellix::CurrentUser();
    std::string text;
    // A field is replaced only after a successful read, so a missing value leaves what the current
    // user already held.
    if (key.ReadString("Name", text))
        user.Name = text;
    if (key.ReadString("Alias", text))
        user.Alias = text;
    STRING password = pellix::LoadPassword(key, "Password");
    if (!password.IsEmpty())
        user.Password = password;

    std::vector<std::string> hosts;
    if (key.ReadString("HostNames", text))
        hosts = Lines(text);
    // A missing list and one of nothing but line breaks both end here, so the box has an entry for
    // index 0 to select.
    if (hosts.empty())
        hosts.push_back(kDefaultHost);
    for (const std::string& host : hosts)
        ComboBoxHost->Items().Add(host);
    ComboBoxHost->SetItemIndex(0);
    CheckBoxPassword->SetChecked(true);

    RestoreFormPlacement(key, this);
    RestoreListViewLayout(key, ListView1);
    EditAlias->SetText(user.Alias);
    EditPassword->SetText(user.Password);
    // Cleared after the edit was filled, so the flag does not stay set for a password that was
    // loaded.
    passwordTyped_ = false;
}

void TFormMain::SaveSettings()
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    if (!key.CreateKey(kPellixKey))
        return;
    ::SaveFormPlacement(key, this);
    SaveListViewLayout(key, ListView1);
    key.WriteInt("PopupMode", ComboBoxPWMode->ItemIndex());
    key.WriteInt("PopupComment", ComboBoxPWComment->ItemIndex());
    const PELLIXU& user = pellix::CurrentUser();
    key.WriteString("Name", user.Name.c_str());
    // When the box is not checked, the value is overwritten with an empty text, not skipped;
    // otherwise a password saved earlier would stay in the registry.
    if (CheckBoxPassword->Checked())
        pellix::SavePassword(key, "Password", user.Password);
    else
        key.WriteString("Password", "");
    key.WriteString("Alias", EditAlias->Text().c_str());
    // The history is brought up to date first, because the loop below saves the items as the box
    // then holds them.
    UpdateComboHistory(ComboBoxHost);
    std::vector<std::string> hosts;
    for (int i = 0; i < ComboBoxHost->Items().Count(); ++i)
        hosts.push_back(ComboBoxHost->Items()[i]);
    key.WriteString("HostNames", Joined(hosts).c_str());
    key.WriteString("SendTos", Joined(SendTos()).c_str());
    key.WriteInt("LastItemTime", static_cast<int>(LastItemTime));
    // The spelling of this name has to match the one in LoadSettings, or the stored position would
    // not be found and 5 would be used.
    key.WriteInt("PolingPeliod", UpDownPolling->Position());
    key.WriteString("SendPath", sendPath_.c_str());
    key.WriteString("RecvPath", recvPath_.c_str());
    key.WriteInt("SendToCount", 0);
}
