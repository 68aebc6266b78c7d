/*
 * Keeps a list's items and columns as plain objects and mirrors them into one item model that a
 * table view and an icon view both show. Row n of the model stands for item n of the list, so
 * inserting and deleting must keep the two in step. Each setter stores its value and then calls
 * RefreshItem or RefreshColumns, which copy it into the model's cells. Selection and focus live in
 * one selection model shared by both views and are read from there. Mouse, key and drop events of
 * the views and of the caption editor pass through eventFilter, which turns them into handler
 * calls.
 */
#include "platform/vcl/listview.h"

#include "platform/vcl/comctrls.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/text.h"

namespace vcl {

namespace {

// A null column gives left alignment: column 0 has cells even when no column has been added.
Qt::Alignment CellAlignment(const TListColumn* column)
{
    const TAlignment alignment = column ? column->Alignment() : taLeftJustify;
    const Qt::Alignment across = alignment == taRightJustify ? Qt::AlignRight
                                 : alignment == taCenter     ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
    return across | Qt::AlignVCenter;
}

} // namespace

// TImageList
TImageList::TImageList(QObject* owner, int width, int height) : QObject(owner), width_(width), height_(height) {}

int TImageList::Add(const QIcon& icon)
{
    images_.push_back(icon);
    return Count() - 1;
}

// Views are not told of the change; a row shows the new icon at its next RefreshItem.
void TImageList::Replace(int index, const QIcon& icon)
{
    if (index >= 0 && index < Count()) images_[static_cast<size_t>(index)] = icon;
}

// Later images move down one while items keep their numbers: after Delete(1), an item with image
// index 2 gets the former image 3 at its next refresh.
void TImageList::Delete(int index)
{
    if (index >= 0 && index < Count()) images_.erase(images_.begin() + index);
}

QIcon TImageList::Icon(int index) const
{
    // An item's image index starts at -1, so an item without an image ends here and gets an empty
    // icon.
    if (index < 0 || index >= Count()) return {};
    return images_[static_cast<size_t>(index)];
}

// The sub-items of an item: edits go straight to the view.
class TListItem::SubItemStrings : public TStrings {
public:
    explicit SubItemStrings(TListItem* item) : item_(item) {}
    int Count() const override { return static_cast<int>(item_->subTexts_.size()); }
    // An index out of range reads as empty text, which lets RefreshItem ask for a sub-item the
    // item does not have and blank that cell.
    std::string Get(int i) const override { return i >= 0 && i < Count() ? item_->subTexts_[static_cast<size_t>(i)] : std::string(); }
    void Put(int i, const std::string& s) override
    {
        if (i < 0 || i >= Count()) return;
        item_->subTexts_[static_cast<size_t>(i)] = s;
        Changed();
    }
    void Insert(int i, const std::string& s) override
    {
        // The position is clamped rather than refused: with two texts, Insert(5) appends at 2 and
        // Insert(-1) puts the text first.
        i = std::clamp(i, 0, Count());
        item_->subTexts_.insert(item_->subTexts_.begin() + i, s);
        Changed();
    }
    void Delete(int i) override
    {
        if (i < 0 || i >= Count()) return;
        item_->subTexts_.erase(item_->subTexts_.begin() + i);
        Changed();
    }
    void Clear() override
    {
        item_->subTexts_.clear();
        Changed();
    }

private:
    // Rewrites the whole row, as an insertion or deletion shifts every later text into another
    // column.
    void Changed() { item_->owner_->RefreshItem(item_); }
    TListItem* item_;
};

// TListItem
TListItem::TListItem(TListView* owner) : owner_(owner), subItems_(std::make_unique<SubItemStrings>(this)) {}
TListItem::~TListItem() = default;

// The field is stored first because RefreshItem reads it back from the item; the other setters
// that refresh keep the same order.
void TListItem::SetCaption(const std::string& caption)
{
    caption_ = caption;
    owner_->RefreshItem(this);
}

void TListItem::SetHint(const std::string& hint)
{
    hint_ = hint;
    owner_->RefreshItem(this);
}

void TListItem::SetImageIndex(int index)
{
    imageIndex_ = index;
    owner_->RefreshItem(this);
}

// Searched for at each call, so it stays right when items before this one come or go; -1 when the
// list does not hold the item.
int TListItem::Index() const { return owner_->RowOf(this); }

bool TListItem::Selected() const
{
    auto* view = owner_->CurrentView();
    int row = Index();
    return row >= 0 && view->selectionModel()->isRowSelected(row, QModelIndex());
}

void TListItem::SetSelected(bool on)
{
    auto* view = owner_->CurrentView();
    QModelIndex index = view->model()->index(Index(), 0);
    // Rows spreads the change over all columns; isRowSelected reports a row as selected when its
    // whole width is, so selecting one cell would not be enough.
    auto flags = (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    // With single selection the previous choice is cleared in the same step; with MultiSelect on,
    // the item joins those already selected.
    if (on && !owner_->MultiSelect()) flags |= QItemSelectionModel::Clear;
    view->selectionModel()->select(index, flags);
}

bool TListItem::Focused() const
{
    auto* view = owner_->CurrentView();
    return view->selectionModel()->currentIndex().row() == Index() && view->selectionModel()->currentIndex().isValid();
}

// NoUpdate moves the current index without touching the selection, so focus and selection can rest
// on different items. Taking focus away from an item that lacks it does nothing.
void TListItem::SetFocused(bool on)
{
    auto* sm = owner_->CurrentView()->selectionModel();
    if (on)
        sm->setCurrentIndex(sm->model()->index(Index(), 0), QItemSelectionModel::NoUpdate);
    else if (Focused())
        sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

bool TListItem::EditCaption() { return owner_->BeginEdit(this); }

// The item is destroyed before this returns, so neither its members nor a pointer to it may be
// used afterwards.
void TListItem::Delete() { owner_->Items().Delete(Index()); }

// TListItems
TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index)
{
    index = std::clamp(index, 0, Count());
    auto item = std::unique_ptr<TListItem>(new TListItem(owner_));
    TListItem* raw = item.get();
    // The item must be in items_ before InsertRow runs: RefreshItem finds the row by looking the
    // item up there, and would leave the new cells blank if it were missing.
    items_.insert(items_.begin() + index, std::move(item));
    owner_->InsertRow(index, raw);
    return raw;
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    // An open editor on this item is cancelled first, or editing_ would go on pointing at a freed
    // item.
    if (owner_->editing_ == Item(index)) owner_->EndEdit(false);
    // The model row goes while the item still exists: removing a selected row signals the
    // deselection, and the handler code then looks the item up by its row.
    owner_->RemoveRow(index);
    items_.erase(items_.begin() + index);
}

// Works from the end so that no remaining item shifts, and goes through Delete so that an open
// editor and the model rows are dealt with too.
void TListItems::Clear()
{
    while (Count() > 0) Delete(Count() - 1);
}

TListItem* TListItems::Item(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

int TListItems::IndexOf(const TListItem* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].get() == item) return i;
    return -1;
}

// Calls nest, and painting resumes with the outermost EndUpdate: after two BeginUpdate and one
// EndUpdate the count is 1 and updates stay off. Model and selection still change meanwhile.
void TListItems::BeginUpdate()
{
    if (owner_->updating_++ == 0) owner_->setUpdatesEnabled(false);
}

void TListItems::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go below zero.
    if (owner_->updating_ > 0 && --owner_->updating_ == 0) owner_->setUpdatesEnabled(true);
}

// TListColumn(s)
void TListColumn::SetCaption(const std::string& caption)
{
    caption_ = caption;
    owner_->RefreshColumns();
}

int TListColumn::Width() const { return width_; }

void TListColumn::SetWidth(int width)
{
    width_ = width;
    owner_->RefreshColumns();
}

void TListColumn::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    owner_->RefreshColumns();
}

TListColumn* TListColumns::Add()
{
    // Count() is taken before the column is stored, so the first column gets index 0. The returned
    // pointer stays good as more columns are added, because the vector moves the owning pointers
    // and not the columns; Clear ends it.
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(owner_, Count())));
    owner_->RefreshColumns();
    return columns_.back().get();
}

TListColumn* TListColumns::Item(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return columns_[static_cast<size_t>(index)].get();
}

void TListColumns::Clear()
{
    columns_.clear();
    // RefreshColumns keeps one model column even now, so the captions stay while the sub-item
    // cells go.
    owner_->RefreshColumns();
}

namespace {

// A view of the list whose drags, once Qt starts them, run between the list's
// OnStartDrag and OnEndDrag.
template <class View>
class DragReportingView : public View {
public:
    explicit DragReportingView(TListView* list) : list_(list) {}

protected:
    void startDrag(Qt::DropActions supported) override
    {
        // The base call returns once the drag is over, so wrapping it lets Run act both before and
        // after the whole drag.
        list_->Run(list_, [&] { View::startDrag(supported); });
    }

private:
    TListView* list_;
};

} // namespace

// TListView
TListView::TListView(QWidget* parent, const std::string& name)
    : QWidget(Container(parent)), model_(new QStandardItemModel(this)), stack_(new QStackedWidget(this)),
      report_(new DragReportingView<QTreeView>(this)), icons_(new DragReportingView<QListView>(this))
{
    SetObjectName(this, name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    report_->setModel(model_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(false);
    icons_->setModel(model_);
    // Sharing the selection model keeps selection and current item across a style change. It must
    // follow both setModel calls, since setModel gives a view a new selection model of its own.
    icons_->setSelectionModel(report_->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        // Qt's own cell editing stays off; BeginEdit lays a separate line edit over the cell
        // instead.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The view itself receives the keys and its viewport the mouse and drops, so eventFilter
        // has to watch both.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        view->viewport()->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDragEnabled(false);
        connect(view, &QAbstractItemView::clicked, this, [this] { Fire(OnClick, this); });
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { Fire(OnDblClick, this); });
    }
    stack_->addWidget(icons_);
    stack_->addWidget(report_);
    // One connection serves both views because they share this selection model.
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& on, const QItemSelection& off) {
                if (!OnSelectItem) return;
                // Deselected items are reported before selected ones. A selected row brings one
                // index for each column, so the test for column 0 gives one call per item: a row
                // of three columns fires once, not three times.
                for (const QModelIndex& i : off.indexes())
                    if (i.column() == 0)
                        if (TListItem* item = ItemAtRow(i.row())) Fire(OnSelectItem, this, item, false);
                for (const QModelIndex& i : on.indexes())
                    if (i.column() == 0)
                        if (TListItem* item = ItemAtRow(i.row())) Fire(OnSelectItem, this, item, true);
            });
    // viewStyle_ already holds vsIcon, but the call is still needed to set up the icon view, bring
    // it to the front and make it the focus proxy.
    SetViewStyle(vsIcon);
}

TListView::~TListView()
{
    OnSelectItem = nullptr;
    delete editor_;
    editor_ = nullptr;
}

// The three styles other than vsReport share icons_ and differ in how SetViewStyle arranges it.
QAbstractItemView* TListView::CurrentView() const
{
    return viewStyle_ == vsReport ? static_cast<QAbstractItemView*>(report_) : static_cast<QAbstractItemView*>(icons_);
}

void TListView::SetViewStyle(TViewStyle style)
{
    // The editor is a child of the viewport of the view being left, so an open edit is dropped
    // before the switch.
    EndEdit(false);
    viewStyle_ = style;
    switch (style) {
    case vsIcon:
        icons_->setViewMode(QListView::IconMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setWrapping(true);
        icons_->setGridSize(QSize(80, 64));
        break;
    case vsSmallIcon:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setWrapping(true);
        // An empty size turns off the grid that vsIcon sets, so items take their own size again.
        icons_->setGridSize(QSize());
        break;
    case vsList:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::TopToBottom);
        icons_->setWrapping(true);
        icons_->setGridSize(QSize());
        break;
    case vsReport: break;
    }
    icons_->setMovement(QListView::Static);
    stack_->setCurrentWidget(CurrentView());
    // The list as a whole is what a form focuses (its active control, the focus given
    // back after a busy spell): the keys must reach the view that shows the items.
    setFocusProxy(CurrentView());
    // The icon of each item depends on the style, as IconFor picks another image list for vsIcon,
    // so every row is written again.
    for (int row = 0; row < items_.Count(); ++row) RefreshItem(items_.Item(row));
}

// Both views get the mode, so it survives a style change; TListItem::SetSelected reads
// multiSelect_ itself, as the mode limits what the user does and not calls to the selection model.
void TListView::SetMultiSelect(bool on)
{
    multiSelect_ = on;
    auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    report_->setSelectionMode(mode);
    icons_->setSelectionMode(mode);
}

// Affects how focus is drawn across the columns; selection takes whole rows whatever this is set
// to.
void TListView::SetRowSelect(bool on)
{
    rowSelect_ = on;
    report_->setAllColumnsShowFocus(on);
}

void TListView::SetShowColumnHeaders(bool on)
{
    showColumnHeaders_ = on;
    report_->setHeaderHidden(!on);
}

// The image list is not owned. IconFor reads through the pointer at later refreshes, so it must
// outlive its use here or be replaced by null first.
void TListView::SetLargeImages(TImageList* images)
{
    largeImages_ = images;
    if (images) icons_->setIconSize(QSize(images->Width(), images->Height()));
    for (int row = 0; row < items_.Count(); ++row) RefreshItem(items_.Item(row));
}

void TListView::SetSmallImages(TImageList* images)
{
    smallImages_ = images;
    if (images) report_->setIconSize(QSize(images->Width(), images->Height()));
    for (int row = 0; row < items_.Count(); ++row) RefreshItem(items_.Item(row));
}

// Large images serve vsIcon and small ones the other three styles. No image list, or an index
// outside it, gives an empty icon, which also removes the one shown before.
QIcon TListView::IconFor(const TListItem* item) const
{
    TImageList* images = viewStyle_ == vsIcon ? largeImages_ : smallImages_;
    return images ? images->Icon(item->ImageIndex()) : QIcon();
}

int TListView::RowOf(const TListItem* item) const { return items_.IndexOf(item); }
TListItem* TListView::ItemAtRow(int row) const { return items_.Item(row); }

void TListView::InsertRow(int row, TListItem* item)
{
    QList<QStandardItem*> cells;
    // At least one cell is made, as the caption needs column 0 even before any column is added.
    int columns = std::max(1, columns_.Count());
    for (int c = 0; c < columns; ++c) {
        auto* cell = new QStandardItem;
        cell->setEditable(false);
        cells << cell;
    }
    model_->insertRow(row, cells);
    RefreshItem(item);
}

void TListView::RemoveRow(int row) { model_->removeRow(row); }

// Copies everything the views show of an item into its row: caption, hint, icon, alignment and
// sub-items. The item is the source and the model the copy, so text set directly on a cell is lost
// at the next refresh.
void TListView::RefreshItem(TListItem* item)
{
    int row = RowOf(item);
    if (row < 0) return;
    QStandardItem* first = model_->item(row, 0);
    // Cells can be missing, since widening the model adds columns without creating items for the
    // rows already there.
    if (!first) {
        first = new QStandardItem;
        first->setEditable(false);
        model_->setItem(row, 0, first);
    }
    first->setText(ToQ(item->Caption()));
    first->setToolTip(ToQ(item->Hint()));
    first->setIcon(IconFor(item));
    first->setTextAlignment(CellAlignment(columns_.Item(0)));
    int columns = std::max(1, columns_.Count());
    // Widens and never narrows; RefreshColumns sets the exact count.
    if (model_->columnCount() < columns) model_->setColumnCount(columns);
    for (int c = 1; c < model_->columnCount(); ++c) {
        // Column 0 holds the caption, so sub-items are shifted by one: column 2 shows sub-item 1.
        // Sub-items beyond the last column are kept by the item but not shown.
        std::string text = item->SubItems().Get(c - 1);
        QStandardItem* cell = model_->item(row, c);
        if (!cell) {
            cell = new QStandardItem;
            cell->setEditable(false);
            model_->setItem(row, c, cell);
        }
        cell->setText(ToQ(text));
        cell->setToolTip(ToQ(item->Hint()));
        cell->setTextAlignment(CellAlignment(columns_.Item(c)));
    }
}

void TListView::RefreshColumns()
{
    int columns = std::max(1, columns_.Count());
    model_->setColumnCount(columns);
    for (int c = 0; c < columns_.Count(); ++c) {
        TListColumn* column = columns_.Item(c);
        // A fresh header item is made each time; the model takes ownership of it and frees the one
        // it replaces.
        auto* header = new QStandardItem(ToQ(column->Caption()));
        header->setTextAlignment(CellAlignment(column));
        model_->setHorizontalHeaderItem(c, header);
        // Zero or more is a width in pixels; any negative width lets the view measure the column.
        if (column->Width() >= 0)
            report_->setColumnWidth(c, column->Width());
        else
            report_->resizeColumnToContents(c);
    }
    // Alignment is stored in each cell and added columns have no cells yet, so a column change has
    // to reach every row.
    for (int row = 0; row < items_.Count(); ++row) RefreshItem(items_.Item(row));
}

// Searches from the top, so with several items selected the one with the lowest row is returned,
// not the one chosen last.
TListItem* TListView::Selected() const
{
    for (int row = 0; row < items_.Count(); ++row)
        if (CurrentView()->selectionModel()->isRowSelected(row, QModelIndex())) return items_.Item(row);
    return nullptr;
}

void TListView::SetSelected(TListItem* item)
{
    // Clearing first leaves just this item selected under MultiSelect too. It also means that an
    // item already selected is reported through OnSelectItem twice, first with false and then with
    // true.
    ClearSelection();
    if (item) item->SetSelected(true);
}

int TListView::SelCount() const
{
    int n = 0;
    for (int row = 0; row < items_.Count(); ++row)
        if (CurrentView()->selectionModel()->isRowSelected(row, QModelIndex())) ++n;
    return n;
}

TListItem* TListView::ItemFocused() const
{
    QModelIndex current = CurrentView()->selectionModel()->currentIndex();
    return current.isValid() ? items_.Item(current.row()) : nullptr;
}

void TListView::SetItemFocused(TListItem* item)
{
    if (item)
        item->SetFocused(true);
    else
        CurrentView()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void TListView::ClearSelection() { CurrentView()->selectionModel()->clearSelection(); }

void TListView::ClickItem(TListItem* item)
{
    if (!CheckUsable("click")) return;
    // Null stands for a click that hits no item: selection and focus stay as they are and the
    // event still fires.
    if (item) {
        SetSelected(item);
        item->SetFocused(true);
    }
    Fire(OnClick, this);
}

void TListView::DblClickItem(TListItem* item)
{
    if (!CheckUsable("double-click")) return;
    if (item) {
        SetSelected(item);
        item->SetFocused(true);
    }
    Fire(OnDblClick, this);
}

bool TListView::BeginEdit(TListItem* item)
{
    // Refuses null, a read-only list and an item this list does not hold.
    if (!item || readOnly_ || RowOf(item) < 0) return false;
    EndEdit(false);
    // Editing is allowed unless OnEditing clears this, so a list without that handler can be
    // edited.
    bool allow = true;
    if (OnEditing) RunHandler([&] { OnEditing(this, item, allow); });
    if (!allow) return false;
    QAbstractItemView* view = CurrentView();
    QRect cell = view->visualRect(model_->index(RowOf(item), 0));
    editing_ = item;
    editor_ = new QLineEdit(view->viewport());
    editor_->setObjectName(QStringLiteral("ListViewEditor"));
    editor_->setText(ToQ(item->Caption()));
    // When the view has no rectangle for the cell, the editor still opens, 120 by 20 pixels in the
    // top left corner.
    editor_->setGeometry(cell.isValid() ? cell : QRect(0, 0, 120, 20));
    editor_->selectAll();
    editor_->show();
    editor_->setFocus();
    // From here eventFilter sees the editor's keys and its loss of focus, which are what end the
    // edit.
    editor_->installEventFilter(this);
    return true;
}

void TListView::EndEdit(bool accept)
{
    if (!editor_) return;
    QLineEdit* editor = editor_;
    TListItem* item = editing_;
    // Both members are cleared before the editor is hidden: hiding takes its focus, and
    // eventFilter would answer that by ending the same edit again. With editor_ null it no longer
    // recognises the editor.
    editor_ = nullptr;
    editing_ = nullptr;
    std::string text = FromQ(editor->text());
    editor->hide();
    // Deleted later because this may run from inside an event of the editor itself, such as the
    // Return that ends the edit.
    editor->deleteLater();
    if (!accept || !item) return;
    // The handler gets the text by reference and may change it; whatever it leaves becomes the
    // caption.
    if (OnEdited) RunHandler([&] { OnEdited(this, item, text); });
    item->SetCaption(text);
}

void TListView::SetDragMode(TDragMode mode)
{
    dragMode_ = mode;
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)})
        view->setDragEnabled(mode == dmAutomatic);
}

TListItem* TListView::GetItemAt(int x, int y) const
{
    const QModelIndex index = CurrentView()->indexAt(QPoint(x, y));
    return index.isValid() ? ItemAtRow(index.row()) : nullptr;
}

bool TListView::AcceptsDragsFrom(const TControl* source) const
{
    // The drag mode that counts is the source's, not this list's. A null source or a control that
    // is neither a list nor a tree view keeps dmManual and is refused, as is every source while
    // OnDragDrop is unset.
    TDragMode mode = dmManual;
    if (const auto* list = dynamic_cast<const TListView*>(source))
        mode = list->dragMode_;
    else if (const auto* tree = dynamic_cast<const TTreeView*>(source))
        mode = tree->DragMode();
    return mode == dmAutomatic && OnDragDrop;
}

bool TListView::DropFrom(TControl* source, TListItem* item)
{
    if (!AcceptsDragsFrom(source)) return false;
    const QRect at = item ? CurrentView()->visualRect(model_->index(RowOf(item), 0)) : QRect();
    const QPoint point = at.isValid() ? at.center() : QPoint(0, 0);
    // Set directly rather than looked up from the point, because empty space is passed as (0, 0),
    // where an item may lie. It is cleared once the handlers have run.
    dropTarget_ = item;
    bool accept = true;
    if (OnDragOver) RunHandler([&] { OnDragOver(this, source, point.x(), point.y(), accept); });
    if (accept) RunHandler([&] { OnDragDrop(this, source, point.x(), point.y()); });
    dropTarget_ = nullptr;
    return accept;
}

// A drag from one of the layer's lists: the handlers decide, the model never moves rows
// by itself.
bool TListView::DragEvent(QEvent* event)
{
    // Qt's drag enter and drag move events derive from the drop event, so one cast serves all
    // three types.
    auto* drag = static_cast<QDropEvent*>(event);
    TControl* source = nullptr;
    // Qt names the widget that began the drag, which for these lists is the inner view; climbing
    // its parents reaches the control. A drag from another program has no source widget, so source
    // stays null and is refused below.
    for (QObject* o = drag->source(); o && !source; o = o->parent()) source = dynamic_cast<TControl*>(o);
    // False hands the event back to eventFilter, which lets the view handle it.
    if (!AcceptsDragsFrom(source)) return false;
    const QPoint point = drag->position().toPoint();
    dropTarget_ = GetItemAt(point.x(), point.y());
    bool accept = true;
    if (OnDragOver) RunHandler([&] { OnDragOver(this, source, point.x(), point.y(), accept); });
    // OnDragOver has just run again for the drop itself, so its last answer, at the point of
    // release, decides.
    if (event->type() == QEvent::Drop && accept) RunHandler([&] { OnDragDrop(this, source, point.x(), point.y()); });
    dropTarget_ = nullptr;
    // After a move, Qt's source view would remove the dragged rows by itself; reporting a copy
    // prevents that.
    drag->setDropAction(Qt::CopyAction);
    if (accept) drag->accept();
    else drag->ignore();
    return true;
}

bool TListView::eventFilter(QObject* watched, QEvent* event)
{
    const bool onViewport = watched == report_->viewport() || watched == icons_->viewport();
    if (onViewport && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                       event->type() == QEvent::Drop)) {
        if (DragEvent(event)) return true;
    }
    // OnMouseDown sees the press after the list has taken it (the selection included),
    // and may still choose whether a drag starts from it.
    if (onViewport && event->type() == QEvent::MouseButtonPress && OnMouseDown && !pressing_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is sent again and passes this filter a second time; the flag lets that inner
        // pass through to the view. Once it returns, the handler runs and true stops the outer
        // press, so the view takes it once.
        pressing_ = true;
        QCoreApplication::sendEvent(watched, event);
        pressing_ = false;
        // Any button other than right and middle is reported as left.
        const TMouseButton button = mouse->button() == Qt::RightButton ? mbRight
                                    : mouse->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
        const QPoint at = mouse->position().toPoint();
        RunHandler([&] { OnMouseDown(this, button, ShiftOf(mouse->modifiers()), at.x(), at.y()); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == editor_) {
            if (key->key() == Qt::Key_Escape) {
                EndEdit(false);
                return true;
            }
            // The Return that ends the edit is the editor's own: the list never sees it
            // as a command of its own (which would start the item).
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                EndEdit(true);
                return true;
            }
            // Other keys go on to the editor and do not reach OnKeyDown.
            return false;
        }
        Word vk = VirtualKey(key->key());
        if (OnKeyDown && vk) {
            RunHandler([&] { OnKeyDown(this, vk, ShiftOf(key->modifiers())); });
            // The handler gets the key by reference; setting it to 0 uses the key up, so neither
            // F2 nor the view acts on it.
            if (vk == 0) return true;
        }
        // Tested after the handler, so a key it changes to F2 starts an edit and an F2 it changes
        // to another key does not. The Qt event itself is unchanged by this.
        if (vk == VK_F2) {
            // The focused item comes first, then the first selected one; with neither, BeginEdit
            // refuses the null. F2 is used up in each case.
            BeginEdit(ItemFocused() ? ItemFocused() : Selected());
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == editor_) {
        // Leaving the editor keeps the text, as Return does; Escape is the key that drops it.
        EndEdit(true);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vcl
