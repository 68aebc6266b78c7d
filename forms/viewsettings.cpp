/*
 * Keeps list-view layouts and the starting folders of file dialogs in the settings. A layout's
 * value name is built from the prefix, the parent form, the view and its style, so saving and
 * restoring meet only while those names stay the same. The stored bytes begin with the column
 * widths, and restoring reads no number beyond them. A dialog's folder is cut back to one that
 * exists when it is saved and is tested again when it is read.
 */
#include "forms/viewsettings.h"

#include "forms/formplacement.h"
#include "common/settings.h"
#include "common/utility.h"
#include "platform/byteorder.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/core/tregistry.h"
#include "rvl/rvpath.h"

#include <QAbstractItemView>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* StyleWord(vcl::TViewStyle style)
{
    switch (style) {
    case vcl::vsIcon: return "Icon";
    case vcl::vsSmallIcon: return "SmallIcon";
    case vcl::vsList: return "List";
    default: return "Report";
    }
}

// A null prefix or a view without a parent form adds nothing to the name.
std::string LayoutName(const char* prefix, vcl::TListView* view)
{
    vcl::TForm* form = view->ParentForm();
    return std::string(prefix ? prefix : "") + (form ? form->Name() : std::string()) + view->Name();
}

// Appends four little-endian bytes whatever the host's order, the form RestoreListViewLayout reads
// back with GetLeI32.
void Put32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    out.resize(out.size() + 4);
    platform::PutLe32(&out[out.size() - 4], static_cast<std::uint32_t>(value));
}

std::string InitialDirName(const char* name)
{
    return std::string(name ? name : "") + "InitialDir";
}

// "X:" without a backslash.
bool IsBareDrive(const std::string& path)
{
    return path.size() == 2 && path[1] == ':';
}

// Cuts the last "\"-component; false when there is no backslash left.
bool CutLastComponent(std::string& path)
{
    // The backslash goes too: C:\A\B becomes C:\A and then the bare drive C:.
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos) return false;
    path.erase(cut);
    return true;
}

} // namespace

bool SaveListViewLayout(const char* subkey, const char* prefix, vcl::TListView* view)
{
    if (!view) return false;
    std::string name = LayoutName(prefix, view);
    if (!WriteSettingInt(subkey, (name + "Style").c_str(), view->ViewStyle())) return false;
    std::vector<std::uint8_t> data;
    for (int i = 0; i < view->Columns().Count(); ++i) Put32(data, view->Columns()[i]->Width());
    QAbstractItemView* shown = view->CurrentView();
    for (int i = 0; i < view->Items().Count(); ++i) {
        QRect place;
        // Without a shown view and its model the rectangle stays null, and the item's place is
        // stored as 0, 0.
        if (shown && shown->model()) place = shown->visualRect(shown->model()->index(view->RowOf(view->Items()[i]), 0));
        Put32(data, place.left());
        Put32(data, place.top());
    }
    return WriteSettingBinary(subkey, (name + StyleWord(view->ViewStyle())).c_str(), data.data(),
                              static_cast<int>(data.size()));
}

bool RestoreListViewLayout(const char* subkey, const char* prefix, vcl::TListView* view, bool withStyle)
{
    if (!view) return false;
    auto key = OpenSettingsKey(false, subkey);
    if (!key) return false;
    std::string name = LayoutName(prefix, view);
    if (withStyle) {
        // A missing style, one of another type or a number outside vsIcon to vsReport counts as
        // the report style.
        int style = key->GetDataType(name + "Style") == vcl::rdInteger ? key->ReadInteger(name + "Style") : vcl::vsReport;
        view->SetViewStyle(style >= vcl::vsIcon && style <= vcl::vsReport ? static_cast<vcl::TViewStyle>(style)
                                                                         : vcl::vsReport);
    }
    // Must follow SetViewStyle, because the name ends in the word for the style now in force.
    std::string layout = name + StyleWord(view->ViewStyle());
    int size = key->GetDataSize(layout);
    if (size <= 0 || key->GetDataType(layout) != vcl::rdBinary) return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    if (key->ReadBinaryData(layout, data.data(), size) != size) return false;
    int columns = view->Columns().Count();
    // Only the columns have to be covered: 3 columns and 2 items make 12 + 16 = 28 bytes, or 7
    // numbers for 3 widths.
    if (size / 4 < columns) return false;
    view->Items().BeginUpdate();
    for (int i = 0; i < columns; ++i)
        view->Columns()[i]->SetWidth(std::clamp(platform::GetLeI32(&data[static_cast<std::size_t>(i) * 4]), 8, ScreenWidth()));
    view->Items().EndUpdate();
    return true;
}

bool SaveInitialDir(const char* name, vcl::TOpenDialog* dialog)
{
    if (!dialog || dialog->FileName.empty()) return true;
    std::string folder = dialog->FileName;
    // When no backslash is left to cut, the name is emptied; that ends the loop, and the empty
    // string is stored.
    while (!folder.empty() && !IsExistingFolder(folder.c_str()))
        if (!CutLastComponent(folder)) folder.clear();
    WriteSettingString(InitialDirName(name).c_str(), folder);
    return true;
}

bool SaveInitialDir(const char* name, vcl::TSaveDialog* dialog)
{
    if (!dialog || dialog->FileName.empty()) return true;
    std::string folder = dialog->FileName;
    while (!IsExistingFolder(folder.c_str()) && CutLastComponent(folder)) {
    }
    // Cutting C:\X.ISO leaves C:, which on Windows means the drive's current folder, not its root;
    // the backslash makes it the root.
    if (IsBareDrive(folder)) folder += "\\";
    // When no folder was found the earlier value stays, while the open dialog's form overwrites it
    // with an empty string.
    if (IsExistingFolder(folder.c_str())) WriteSettingString(InitialDirName(name).c_str(), folder);
    return true;
}

bool RestoreInitialDir(const char* name, vcl::TOpenDialog* dialog)
{
    RVStr folder;
    // A bare drive is refused because the open dialog's save adds no backslash to one.
    if (dialog && ReadSettingString(InitialDirName(name).c_str(), folder) && IsExistingFolder(folder.CStr()) &&
        !IsBareDrive(folder.CStr()))
        dialog->InitialDir = folder.CStr();
    return true;
}

bool RestoreInitialDir(const char* name, vcl::TSaveDialog* dialog)
{
    RVStr folder;
    if (dialog && ReadSettingString(InitialDirName(name).c_str(), folder) && IsExistingFolder(folder.CStr()))
        dialog->InitialDir = folder.CStr();
    return true;
}
