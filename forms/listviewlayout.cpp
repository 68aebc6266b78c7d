/*
 * Stores list view layouts and form placements as binary registry values and puts them back.
 * Writing a layout gathers column widths and item positions into one run of integers; reading
 * applies only the widths at its front. The Save and Restore pair does the same under the view's
 * own name. The last two functions work without the registry and size columns to fit their text.
 */
#include "forms/listviewlayout.h"

#include "forms/formplacement.h"
#include "platform/byteorder.h"
#include "platform/vcl/form.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/text.h"
#include "rvl/rvregistry.h"

#include <QAbstractItemView>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string ValueName(const char* baseName, vcl::TListView* view)
{
    // Indexed by the view style, so the order here must match the order of the style values. Each
    // style thus keeps a layout of its own.
    static const char* const suffixes[] = {"-Icon", "-SmallIcon", "-List", "-Report"};
    return std::string(baseName ? baseName : "") + suffixes[view->ViewStyle()];
}

// The item's top-left corner in the view's client coordinates.
QPoint ItemPosition(vcl::TListView* view, vcl::TListItem* item)
{
    QAbstractItemView* shown = view->CurrentView();
    if (!shown || !shown->model())
        return {};
    return shown->visualRect(shown->model()->index(view->RowOf(item), 0)).topLeft();
}

} // namespace

bool WriteListViewLayout(RVRegistry& key, const char* baseName, vcl::TListView* view)
{
    // Widths come first and positions after them: 3 columns and 2 items make 3 + 4 = 7 integers,
    // or 28 bytes.
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < view->Columns().Count(); ++i)
        numbers.push_back(view->Columns()[i]->Width());
    for (int i = 0; i < view->Items().Count(); ++i) {
        QPoint at = ItemPosition(view, view->Items()[i]);
        numbers.push_back(at.x());
        numbers.push_back(at.y());
    }
    std::vector<std::uint8_t> bytes(numbers.size() * 4);
    // A position can be negative when the view is scrolled; the cast keeps its bits, so a signed
    // read gives the same number back.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        platform::PutLe32(bytes.data() + 4 * i, static_cast<std::uint32_t>(numbers[i]));
    key.WriteBinary(ValueName(baseName, view).c_str(), bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

bool ReadListViewLayout(RVRegistry& key, const char* baseName, vcl::TListView* view)
{
    const std::string name = ValueName(baseName, view);
    int size = key.GetDataSize(name.c_str());
    if (size < 0)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!key.ReadBinary(name.c_str(), bytes.data(), &size))
        return false;
    const int count = size / 4;
    // Keeps the loop below inside the bytes read. Integers beyond the columns are item positions
    // and are passed over.
    if (count < view->Columns().Count())
        return false;
    view->Items().BeginUpdate();
    for (int i = 0; i < view->Columns().Count(); ++i) {
        int width = platform::GetLeI32(bytes.data() + 4 * i);
        // A stored width of 3 becomes 8, and one of 5000 on a screen of 1920 becomes 1920, so a
        // column can neither vanish nor outgrow the screen.
        view->Columns()[i]->SetWidth(std::max(8, std::min(width, ScreenWidth())));
    }
    view->Items().EndUpdate();
    return true;
}

bool SaveListViewLayout(RVRegistry& key, vcl::TListView* view)
{
    return WriteListViewLayout(key, view->Name().c_str(), view);
}

bool RestoreListViewLayout(RVRegistry& key, vcl::TListView* view)
{
    return ReadListViewLayout(key, view->Name().c_str(), view);
}

bool SaveFormPlacement(RVRegistry& key, vcl::TForm* form)
{
    FormPlacement placement;
    placement.FromForm(form);
    auto bytes = placement.Encode();
    return key.WriteBinary(form->Name().c_str(), bytes.data(), FormPlacement::Size) == 1;
}

bool RestoreFormPlacement(RVRegistry& key, vcl::TForm* form)
{
    FormPlacement placement;
    // Starts from the placement for no form, which is what gets applied when no stored value can
    // be read.
    placement.FromForm(nullptr);
    std::uint8_t bytes[FormPlacement::Size] = {};
    int size = sizeof bytes;
    // The size is compared before reading, so a longer value is never read into the fixed buffer,
    // and Decode sees only complete data.
    bool read = key.GetDataSize(form->Name().c_str()) == FormPlacement::Size &&
                key.ReadBinary(form->Name().c_str(), bytes, &size) && size == FormPlacement::Size &&
                placement.Decode(bytes, size);
    // The form is placed in either case; the result tells whether the stored value was used.
    placement.ApplyTo(form);
    return read;
}

int ColumnWidthFor(vcl::TListView* view, const std::string& text, int least)
{
    if (!view) return least;
    // Room for the cell's margins and the header's sort mark on either side.
    return std::max(least, view->fontMetrics().horizontalAdvance(vcl::ToQ(text)) + 16);
}

void FitColumnCaptions(vcl::TListView* view)
{
    if (!view) return;
    for (int i = 0; i < view->Columns().Count(); ++i) {
        vcl::TListColumn* column = view->Columns()[i];
        // The present width is the lower bound, so columns only grow: with a caption needing 70 +
        // 16 pixels, a width of 50 becomes 86 and one of 100 stays. Negative widths are left
        // alone.
        if (column->Width() >= 0) column->SetWidth(ColumnWidthFor(view, column->Caption(), column->Width()));
    }
}
