/*
 * Gives Qt widgets the interface of VCL controls by deriving from both the Qt class and TControl,
 * so that Widget() returns the object itself and the shared members of TControl act on it. Many
 * accessors pass straight to Qt's state, while values Qt doesn't hold, such as the progress step,
 * are fields here. The tree needs more: TTreeView holds a TTreeNodes, which owns the TTreeNode
 * wrappers that point at Qt's items. Events are members that the program assigns.
 */
#pragma once
// The common controls besides the list view: tree view, page control, progress bar,
// track bar, status bar and image.
#include <QLabel>
#include <algorithm>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/control.h"
#include "platform/vcl/dragstart.h"

namespace vcl {

class TTreeView;

// Pairs a QTreeWidgetItem with the program's own data. The constructor is private, so nodes are
// made by the tree's classes and not by the program.
class TTreeNode : public TObject {
public:
    std::string Text() const;
    void SetText(const std::string& text);
    // The node has no destructor of its own, so the object behind this pointer isn't freed with
    // it.
    void* Data() const { return data_; }
    void SetData(void* data) { data_ = data; }
    int Count() const;
    TTreeNode* Item(int index) const;
    TTreeNode* Parent() const;
    bool Expanded() const;
    void SetExpanded(bool on);
    bool Selected() const;
    void SetSelected(bool on);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }

private:
    friend class TTreeView;
    friend class TTreeNodes;
    TTreeNode(TTreeView* owner, QTreeWidgetItem* item) : owner_(owner), item_(item) {}
    TTreeView* owner_;
    QTreeWidgetItem* item_;
    void* data_ = nullptr;
    int imageIndex_ = -1;
};

class TTreeNodes {
public:
    // A node at the end of parent's children (nullptr: a top-level node).
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
    TTreeNode* Add(TTreeNode* sibling, const std::string& text);   // at the end of sibling's level
    void Delete(TTreeNode* node);
    void Clear();
    // nodes_ is one flat list of all levels, so a root with two children counts 3.
    int Count() const { return static_cast<int>(nodes_.size()); }   // all nodes
    TTreeNode* Item(int index) const;                                // in creation order
    // Empty, so changes made between BeginUpdate and EndUpdate aren't held back.
    void BeginUpdate() {}
    void EndUpdate() {}

private:
    friend class TTreeView;
    explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
    TTreeView* owner_;
    // Held by unique_ptr so that a TTreeNode stays at its address when the vector grows. Pointers
    // handed out hold good until their node is removed from here.
    std::vector<std::unique_ptr<TTreeNode>> nodes_;
};

class TTreeView : public QTreeWidget, public TControl, public TDragEvents {
public:
    explicit TTreeView(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    TTreeNodes& Items() { return nodes_; }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    TTreeNode* NodeOf(QTreeWidgetItem* item) const;
    void ClickNode(TTreeNode* node);   // a user's click: selects, OnClick
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode);
    TNotifyEvent OnClick, OnDblClick;
    std::function<void(TObject* sender, TTreeNode* node)> OnChange;

protected:
    // Overrides the hook that Qt's item view calls once a mouse drag of an item begins.
    void startDrag(Qt::DropActions supported) override;

private:
    // Built after the Qt base and destroyed before it, so the wrappers are gone by the time
    // QTreeWidget deletes its items. Passing this so early works because the constructor of
    // TTreeNodes just stores the pointer.
    TTreeNodes nodes_{this};
    TDragMode dragMode_ = dmManual;
};

class TTabSheet : public QWidget, public TControl {
public:
    // Writing class before TPageControl declares the name in place, since its definition comes
    // further down and itself refers to TTabSheet.
    TTabSheet(class TPageControl* pages, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool TabVisible() const;
    void SetTabVisible(bool on);
    int PageIndex() const;

private:
    class TPageControl* pages_;
};

class TPageControl : public QTabWidget, public TControl {
public:
    explicit TPageControl(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    // Qt's index, counted from 0, or -1 while there are no pages.
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index) { setCurrentIndex(index); }
    TNotifyEvent OnChange;
};

class TProgressBar : public QProgressBar, public TControl {
public:
    explicit TProgressBar(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    // Qt raises the maximum along with a minimum set above it, and SetMax lowers the minimum
    // likewise, so Min never exceeds Max and the clamp in SetPosition has a valid range.
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    // QProgressBar ignores a value outside its range, so the value is clamped first: with a range
    // of 0 to 100, 130 gives 100 where Qt alone would leave the bar unmoved.
    void SetPosition(int v) { setValue(std::clamp(v, minimum(), maximum())); }
    int Step() const { return step_; }
    void SetStep(int step) { step_ = step; }
    // Advances by Step, starting again at Min past Max as the system's bar does.
    void StepIt();
    // Stops at the ends instead of starting again: with a range of 0 to 100, a delta of 10 takes
    // 95 to 100.
    void StepBy(int delta) { SetPosition(Position() + delta); }

private:
    int step_ = 10;
};

// A slider with tick marks every Frequency and a selected range. Position set from
// code fires no OnChange; a user's move does.
class TTrackBar : public QSlider, public TControl {
public:
    explicit TTrackBar(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    void SetPosition(int v);
    int Frequency() const { return tickInterval(); }
    void SetFrequency(int v) { setTickInterval(v); }
    int LineSize() const { return singleStep(); }
    void SetLineSize(int v) { setSingleStep(v); }
    int PageSize() const { return pageStep(); }
    void SetPageSize(int v) { setPageStep(v); }
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }
    // Stored as given, with no check against Min, Max or the other end of the selection.
    void SetSelStart(int v) { selStart_ = v; }
    void SetSelEnd(int v) { selEnd_ = v; }
    // A user's move of the thumb to a position: checks the control is usable.
    void Slide(int position);
    TNotifyEvent OnChange;

private:
    bool fromCode_ = false;
    int selStart_ = 0, selEnd_ = 0;
};

class TStatusBar : public QStatusBar, public TControl {
public:
    // A status bar sits below a form's client area; elsewhere inside its parent.
    explicit TStatusBar(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    std::string SimpleText() const;
    void SetSimpleText(const std::string& text);
    bool SizeGrip() const { return isSizeGripEnabled(); }
    void SetSizeGrip(bool on) { setSizeGripEnabled(on); }

private:
    QLabel* text_;
};

class TImage : public QLabel, public TControl {
public:
    explicit TImage(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    bool LoadFromFile(const std::string& hostPath);
    void SetPicture(const QPixmap& picture);
    void SetIcon(const QIcon& icon);
    bool Stretch() const { return hasScaledContents(); }
    // Scaling fills the whole label, so the picture's proportions change unless the control has
    // the same ones.
    void SetStretch(bool on) { setScaledContents(on); }
    bool Empty() const;
};

} // namespace vcl
