#pragma once
// List-view layouts and the last folders of file dialogs, kept in the settings key
// (or a subkey) beside the form placements.
namespace vcl {
class TListView;
class TOpenDialog;
class TSaveDialog;
}

// Two values named prefix + the owner form's name + the view's name: "...Style" (the
// view style) and "...Icon", "...SmallIcon", "...List" or "...Report" (32-bit column
// widths, then the left and top of each item).
bool SaveListViewLayout(const char* subkey, const char* prefix, vcl::TListView* view);
// Sets the column widths (kept between 8 and the screen width) when the stored layout
// has a width for every column; with withStyle also the stored style first.
bool RestoreListViewLayout(const char* subkey, const char* prefix, vcl::TListView* view, bool withStyle);

// The string value name + "InitialDir". All return true.
bool SaveInitialDir(const char* name, vcl::TOpenDialog* dialog);
bool SaveInitialDir(const char* name, vcl::TSaveDialog* dialog);
bool RestoreInitialDir(const char* name, vcl::TOpenDialog* dialog);
bool RestoreInitialDir(const char* name, vcl::TSaveDialog* dialog);
