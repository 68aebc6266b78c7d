#pragma once
// The rows of a project's list view as the controllers' edits see them.
#include <set>
#include <vector>

namespace vcl { class TListView; }

// The selected rows, in order; none for no list.
std::vector<int> SelectedRows(vcl::TListView* list);
// The focused row, or -1.
int FocusedRow(vcl::TListView* list);
// Exactly these rows selected, the first of them focused.
void SelectRows(vcl::TListView* list, const std::set<int>& rows);
