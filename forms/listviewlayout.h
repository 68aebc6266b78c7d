#pragma once
// A list view's layout in the registry: one binary value per view style, named after
// a base name and the style, holding the column widths and then each item's left and
// top, as 32-bit little-endian integers.
#include <string>

class RVRegistry;

namespace vcl {
class TForm;
class TListView;
}

// Writes the layout of the current view style; true (the write itself is not judged).
bool WriteListViewLayout(RVRegistry& key, const char* baseName, vcl::TListView* view);
// Applies the stored column widths of the current view style (each kept between 8
// pixels and the screen's width); item positions are not applied. True when widths
// were applied; a value with fewer integers than columns changes nothing.
bool ReadListViewLayout(RVRegistry& key, const char* baseName, vcl::TListView* view);

// The width a column needs to show the text whole in the list's font, at least least.
int ColumnWidthFor(vcl::TListView* view, const std::string& text, int least);
// Widens every column that is narrower than its caption needs.
void FitColumnCaptions(vcl::TListView* view);

// The same under the list view's own name (empty when it has none).
bool SaveListViewLayout(RVRegistry& key, vcl::TListView* view);
bool RestoreListViewLayout(RVRegistry& key, vcl::TListView* view);

// A form's placement as a 20-byte value named after the form, in the key given; the
// restore applies the default placement when no value of that size is there.
bool SaveFormPlacement(RVRegistry& key, vcl::TForm* form);
bool RestoreFormPlacement(RVRegistry& key, vcl::TForm* form);
