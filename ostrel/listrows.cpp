/*
 * Reads and sets the selection and focus of a list view by row index, accepting a null list
 * throughout.
 */
#include "ostrel/listrows.h"

#include "platform/vcl/listview.h"

using vcl::TListItem;
using vcl::TListView;

std::vector<int> SelectedRows(TListView* list)
{
    std::vector<int> rows;
    if (list)
        for (int i = 0; i < list->Items().Count(); ++i)
            if (list->Items().Item(i)->Selected())
                rows.push_back(i);
    return rows;
}

int FocusedRow(TListView* list)
{
    TListItem* focused = list ? list->ItemFocused() : nullptr;
    return focused ? focused->Index() : -1;
}

void SelectRows(TListView* list, const std::set<int>& rows)
{
    if (!list)
        return;
    for (int i = 0; i < list->Items().Count(); ++i)
        list->Items().Item(i)->SetSelected(rows.count(i) > 0);
    // The set is sorted, so its first element is the lowest row. An empty set, or a first row past
    // the end, leaves the focus untouched.
    if (!rows.empty() && *rows.begin() < list->Items().Count())
        list->SetItemFocused(list->Items().Item(*rows.begin()));
}
