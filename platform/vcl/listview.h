#pragma once
// TListView: one item model shown by a table (report style) or an icon/list view
// (the other styles), switched at run time as the VCL's ViewStyle does. Items keep
// their caption, sub-items, image index, data pointer, selected and focused state.
#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/control.h"
#include "platform/vcl/dragstart.h"
#include "platform/vcl/core/stringlist.h"

class QStandardItemModel;
class QStackedWidget;
class QTreeView;
class QListView;
class QLineEdit;
class QAbstractItemView;

namespace vcl {

class TListView;

// A list of images by index, as list views and menus use them.
class TImageList : public QObject, public TObject {
public:
    explicit TImageList(QObject* owner = nullptr, int width = 16, int height = 16);
    int Count() const { return static_cast<int>(images_.size()); }
    int Add(const QIcon& icon);
    void Replace(int index, const QIcon& icon);
    void Delete(int index);
    void Clear() { images_.clear(); }
    QIcon Icon(int index) const;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    std::vector<QIcon> images_;
    int width_;
    int height_;
};

class TListItem : public TObject {
public:
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // The texts of the columns after the first.
    TStrings& SubItems() { return *subItems_; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    void* Data() const { return data_; }
    void SetData(void* data) { data_ = data; }
    // The tip shown over the item's cells (empty: none).
    std::string Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool Selected() const;
    void SetSelected(bool on);
    bool Focused() const;
    void SetFocused(bool on);
    int Index() const;
    TListView* ListView() const { return owner_; }
    // Starts in-place editing of the caption (OnEditing may refuse); false when refused.
    bool EditCaption();
    void Delete();

    ~TListItem() override;

private:
    friend class TListView;
    friend class TListItems;
    class SubItemStrings;
    explicit TListItem(TListView* owner);
    TListView* owner_;
    std::string caption_;
    std::unique_ptr<TStrings> subItems_;
    std::vector<std::string> subTexts_;
    int imageIndex_ = -1;
    void* data_ = nullptr;
    std::string hint_;
};

class TListItems {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    int IndexOf(const TListItem* item) const;
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListView;
    friend class TListItem;
    explicit TListItems(TListView* owner) : owner_(owner) {}
    TListView* owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TListColumn {
public:
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // In pixels; -1 fits the contents, -2 the contents and the header.
    int Width() const;
    void SetWidth(int width);
    int Index() const { return index_; }
    // Where the texts of the column sit in their cells and in the header.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

private:
    friend class TListColumns;
    friend class TListView;
    TListColumn(TListView* owner, int index) : owner_(owner), index_(index) {}
    TListView* owner_;
    int index_;
    std::string caption_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
};

class TListColumns {
public:
    int Count() const { return static_cast<int>(columns_.size()); }
    TListColumn* Add();
    TListColumn* Item(int index) const;
    TListColumn* operator[](int index) const { return Item(index); }
    void Clear();

private:
    friend class TListView;
    explicit TListColumns(TListView* owner) : owner_(owner) {}
    TListView* owner_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

class TListView : public QWidget, public TControl, public TDragEvents {
public:
    explicit TListView(QWidget* parent, const std::string& name = {});
    ~TListView() override;
    QWidget* Widget() override { return this; }

    TListItems& Items() { return items_; }
    TListColumns& Columns() { return columns_; }
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle style);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool on);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool on);
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int n) { allocBy_ = n; }
    TImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(TImageList* images);
    TImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TImageList* images);

    // The first selected item, or nullptr; setting selects only that item.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const;
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* item);
    void ClearSelection();

    // User-like actions for tests: a click on an item (selects it, OnClick), a double click.
    void ClickItem(TListItem* item);
    void DblClickItem(TListItem* item);
    // In-place caption editing: the open editor (nullptr when none) and its end.
    QLineEdit* Editor() const { return editor_; }
    void EndEdit(bool accept);

    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode);
    // The item at a point of the list's visible area, nullptr for empty space.
    TListItem* GetItemAt(int x, int y) const;
    // The item a drag is over while OnDragOver and OnDragDrop run.
    TListItem* DropTarget() const { return dropTarget_; }
    // Whether a drop from a list or tree view reaches this one (a list may be dragged
    // onto itself).
    bool AcceptsDragsFrom(const TControl* source) const;
    // The end of a drag of source's selection over item of this list (nullptr: empty
    // space), as the mouse's drop runs it: OnDragOver decides, OnDragDrop takes it;
    // true when dropped. Refused unless source's drag mode is automatic.
    bool DropFrom(TControl* source, TListItem* item);

    TNotifyEvent OnClick, OnDblClick;
    std::function<void(TObject* sender, TListItem* item, bool selected)> OnSelectItem;
    std::function<void(TObject* sender, TListItem* item, bool& allowEdit)> OnEditing;
    std::function<void(TObject* sender, TListItem* item, std::string& text)> OnEdited;
    std::function<void(TObject* sender, Word& key, TShiftState shift)> OnKeyDown;
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TObject* sender, TObject* source, int x, int y, bool& accept)> OnDragOver;
    std::function<void(TObject* sender, TObject* source, int x, int y)> OnDragDrop;

    // Used by items and columns.
    void RefreshItem(TListItem* item);
    void RefreshColumns();
    bool BeginEdit(TListItem* item);
    int RowOf(const TListItem* item) const;
    QAbstractItemView* CurrentView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TListItems;
    void InsertRow(int row, TListItem* item);
    void RemoveRow(int row);
    TListItem* ItemAtRow(int row) const;
    QIcon IconFor(const TListItem* item) const;
    bool DragEvent(QEvent* event);

    TListItems items_{this};
    TListColumns columns_{this};
    QStandardItemModel* model_;
    QStackedWidget* stack_;
    QTreeView* report_;
    QListView* icons_;
    QLineEdit* editor_ = nullptr;
    TListItem* editing_ = nullptr;
    TViewStyle viewStyle_ = vsIcon;
    bool multiSelect_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool showColumnHeaders_ = true;
    int allocBy_ = 0;
    int updating_ = 0;
    TImageList* largeImages_ = nullptr;
    TImageList* smallImages_ = nullptr;
    TDragMode dragMode_ = dmManual;
    TListItem* dropTarget_ = nullptr;
    bool pressing_ = false;
};

} // namespace vcl
