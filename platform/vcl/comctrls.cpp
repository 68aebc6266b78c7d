/*
 * Puts the VCL's tree, page, slider, progress, status and image controls on Qt widgets, converting
 * captions and texts with ToQ and FromQ. A tree is held twice: Qt's items carry text, nesting and
 * selection, while TTreeNodes owns one wrapper per item for the handlers to use, and NodeOf leads
 * from item to wrapper. Both sides must be added and removed together, through TTreeNodes. Qt's
 * signals reach the On... handlers through Fire or RunHandler.
 */
#include "platform/vcl/comctrls.h"

#include <QVBoxLayout>
#include <algorithm>

#include "platform/vcl/form.h"
#include "platform/vcl/text.h"

namespace vcl {
// TTreeNode
std::string TTreeNode::Text() const { return FromQ(item_->text(0)); }
void TTreeNode::SetText(const std::string& text) { item_->setText(0, ToQ(text)); }
int TTreeNode::Count() const { return item_->childCount(); }
TTreeNode* TTreeNode::Item(int index) const { return owner_->NodeOf(item_->child(index)); }
TTreeNode* TTreeNode::Parent() const { return owner_->NodeOf(item_->parent()); }
bool TTreeNode::Expanded() const { return item_->isExpanded(); }
void TTreeNode::SetExpanded(bool on) { item_->setExpanded(on); }
bool TTreeNode::Selected() const { return item_->isSelected(); }

void TTreeNode::SetSelected(bool on)
{
    // Selecting moves the current item, which is what TTreeView::Selected reads; clearing takes
    // off only the highlight.
    if (on)
        owner_->setCurrentItem(item_);
    else
        item_->setSelected(false);
}

// TTreeNodes
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text)
{
    auto* item = parent ? new QTreeWidgetItem(parent->item_) : new QTreeWidgetItem(owner_);
    item->setText(0, ToQ(text));
    // Each node is allocated on its own, so the pointer handed out stays valid while nodes_ grows.
    nodes_.push_back(std::unique_ptr<TTreeNode>(new TTreeNode(owner_, item)));
    return nodes_.back().get();
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text)
{
    return AddChild(sibling ? sibling->Parent() : nullptr, text);
}

// Children go first, from the last back, because deleting a Qt item deletes its children as well
// and would leave their wrappers pointing at freed items.
void TTreeNodes::Delete(TTreeNode* node)
{
    if (!node) return;
    while (node->Count() > 0) Delete(node->Item(node->Count() - 1));
    // Read before the erase, which destroys the node and its item_ with it.
    QTreeWidgetItem* item = node->item_;
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.get() == node; }), nodes_.end());
    delete item;
}

void TTreeNodes::Clear()
{
    owner_->clear();
    nodes_.clear();
}

// The index follows the order of creation, not the place in the tree: after roots A and B, a child
// added to A has index 2.
TTreeNode* TTreeNodes::Item(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return nodes_[static_cast<size_t>(index)].get();
}

// TTreeView
TTreeView::TTreeView(QWidget* parent, const std::string& name) : QTreeWidget(Container(parent))
{
    SetObjectName(this, name);
    setHeaderHidden(true);
    setColumnCount(1);
    // When no item is current any more, now is null and OnChange gets a null node.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (OnChange) Fire(OnChange, this, NodeOf(now));
    });
    connect(this, &QTreeWidget::itemClicked, this, [this] { Fire(OnClick, this); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { Fire(OnDblClick, this); });
}

void TTreeView::SetDragMode(TDragMode mode)
{
    dragMode_ = mode;
    setDragEnabled(mode == dmAutomatic);
    setDragDropMode(mode == dmAutomatic ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

void TTreeView::startDrag(Qt::DropActions supported)
{
    Run(this, [&] { QTreeWidget::startDrag(supported); });
}

TTreeNode* TTreeView::NodeOf(QTreeWidgetItem* item) const
{
    if (!item) return nullptr;
    for (int i = 0; i < nodes_.Count(); ++i)
        if (nodes_.Item(i)->item_ == item) return nodes_.Item(i);
    return nullptr;
}

TTreeNode* TTreeView::Selected() const { return NodeOf(currentItem()); }

void TTreeView::SetSelected(TTreeNode* node) { setCurrentItem(node ? node->item_ : nullptr); }

// Selecting comes first, so OnClick already sees the new node, after OnChange if the current item
// moved. Setting the current item emits no itemClicked, hence the direct Fire.
void TTreeView::ClickNode(TTreeNode* node)
{
    if (!CheckUsable("click")) return;
    SetSelected(node);
    Fire(OnClick, this);
}

// TTabSheet / TPageControl
TTabSheet::TTabSheet(TPageControl* pages, const std::string& name, const std::string& caption) : QWidget(pages), pages_(pages)
{
    SetObjectName(this, name);
    pages->addTab(this, ToQ(caption));
}

std::string TTabSheet::Caption() const { return FromQ(pages_->tabText(PageIndex())); }
void TTabSheet::SetCaption(const std::string& caption) { pages_->setTabText(PageIndex(), ToQ(caption)); }
bool TTabSheet::TabVisible() const { return pages_->isTabVisible(PageIndex()); }
void TTabSheet::SetTabVisible(bool on) { pages_->setTabVisible(PageIndex(), on); }
// Looked up at each call, so it stays right when other pages are inserted or removed.
int TTabSheet::PageIndex() const { return pages_->indexOf(const_cast<TTabSheet*>(this)); }

TPageControl::TPageControl(QWidget* parent, const std::string& name) : QTabWidget(Container(parent))
{
    SetObjectName(this, name);
    connect(this, &QTabWidget::currentChanged, this, [this] { Fire(OnChange, this); });
}

TTabSheet* TPageControl::Pages(int index) const { return dynamic_cast<TTabSheet*>(widget(index)); }
TTabSheet* TPageControl::ActivePage() const { return dynamic_cast<TTabSheet*>(currentWidget()); }
void TPageControl::SetActivePage(TTabSheet* page) { setCurrentWidget(page); }

// TProgressBar
TTrackBar::TTrackBar(QWidget* parent, const std::string& name) : QSlider(Qt::Horizontal, Container(parent))
{
    SetObjectName(this, name);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!fromCode_ && OnChange)
            RunHandler([this] { OnChange(this); });
    });
}

// Moves the slider without OnChange: setValue emits valueChanged before it returns, while
// fromCode_ is still set.
void TTrackBar::SetPosition(int v)
{
    fromCode_ = true;
    setValue(std::clamp(v, minimum(), maximum()));
    fromCode_ = false;
}

// Leaves fromCode_ off, so OnChange fires as for a user's move, but not when the position stays
// the same.
void TTrackBar::Slide(int position)
{
    if (!CheckUsable("slide"))
        return;
    setValue(std::clamp(position, minimum(), maximum()));
}

TProgressBar::TProgressBar(QWidget* parent, const std::string& name) : QProgressBar(Container(parent))
{
    SetObjectName(this, name);
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

// Past the maximum the excess carries over: in 0 to 100 with a step of 10, 95 goes to 105 and so
// to 5. Landing exactly on 100 stays there.
void TProgressBar::StepIt()
{
    int next = Position() + step_;
    if (next > Max()) next = Min() + (next - Max());
    SetPosition(next);
}

// TStatusBar
TStatusBar::TStatusBar(QWidget* parent, const std::string& name)
    : QStatusBar(dynamic_cast<TForm*>(parent) ? parent : Container(parent)), text_(new QLabel(this))
{
    SetObjectName(this, name);
    addWidget(text_, 1);
    // A form's status bar is a child of the form itself, not of its Container, and joins the
    // form's Frame.
    if (auto* form = dynamic_cast<TForm*>(parent)) form->Frame()->addWidget(this);
}

std::string TStatusBar::SimpleText() const { return FromQ(text_->text()); }
void TStatusBar::SetSimpleText(const std::string& text) { text_->setText(ToQ(text)); }

// TImage
TImage::TImage(QWidget* parent, const std::string& name) : QLabel(Container(parent))
{
    SetObjectName(this, name);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Loads into a local pixmap first, so a failed load leaves the shown picture alone. The path is
// read as UTF-8, not through ToQ like the captions.
bool TImage::LoadFromFile(const std::string& hostPath)
{
    QPixmap picture;
    if (!picture.load(QString::fromStdString(hostPath))) return false;
    setPixmap(picture);
    return true;
}

void TImage::SetPicture(const QPixmap& picture) { setPixmap(picture); }

void TImage::SetIcon(const QIcon& icon)
{
    // An image without a size yet takes 32 by 32, and a larger one is capped per side: 48 by 20
    // asks for 32 by 20.
    QSize size = width() > 0 && height() > 0 ? this->size() : QSize(32, 32);
    setPixmap(icon.pixmap(size.boundedTo(QSize(32, 32))));
}

bool TImage::Empty() const { return pixmap().isNull(); }

} // namespace vcl
