// The subset navigator's tree, its kind buttons, their enabling and the item tooltips.
#include "views/matrix/subset_navigator.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/result_part.h"
#include "session/subset_layer.h"
#include "views/matrix/label_edit_delegate.h"

using session::KResultPart;
using session::KSubsetAccess;
using session::Subset;
using session::SubsetLayer;

namespace views {

namespace {

constexpr int kVariableRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

bool Internal(const script::VariableRecord* v) {
    return v && v->name.rfind("__", 0) == 0;
}

// The subset a subset variable holds; raises "Accessing undefined reference!" without a value.
const KSubsetAccess& SubsetIn(script::VariableRecord* v) {
    return *static_cast<const KSubsetAccess*>(v->Value());
}

// The pictures of the item images: a small tree for a result, an empty box for none.
QIcon ItemIcon(int image) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(0, 0, 128));
    if (image == SubsetNavigateDlg::kImageResult) {
        g.drawLine(2, 3, 2, 13);
        g.drawLine(2, 3, 8, 3);
        g.drawLine(8, 1, 8, 6);
        g.drawLine(2, 11, 12, 11);
        g.drawLine(12, 9, 12, 14);
    } else {
        g.setPen(QColor(128, 128, 128));
        g.drawRect(3, 3, 9, 9);
    }
    return QIcon(p);
}

const char* const kKindLabels[] = {"", "PCA", "SOM", "Part.", "Time"};

class NavigatorTree : public QTreeWidget {
public:
    NavigatorTree(SubsetNavigateDlg& dlg, QWidget* parent) : QTreeWidget(parent), dlg_(dlg) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QPoint at = viewport()->mapFrom(this, help->pos());
            QTreeWidgetItem* item = itemAt(at);
            const std::string tip = item ? dlg_.TipText(item) : std::string();
            if (tip.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
            return true;
        }
        return QTreeWidget::event(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QTreeWidget::focusInEvent(e);
        if (focusHook) focusHook();
    }

public:
    std::function<void()> focusHook;

private:
    SubsetNavigateDlg& dlg_;
};

} // namespace

SubsetNavigateDlg::SubsetNavigateDlg(NavigatorKinds kinds, QWidget* parent) : QWidget(parent), kinds_(kinds) {
    setObjectName("SubsetNavigateDlg");
    auto* tree = new NavigatorTree(*this, this);
    tree_ = tree;
    tree_->setObjectName(QString::number(kTreeId));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->setItemDelegate(new LabelEditDelegate(
        [this, tree](const QModelIndex& index, const QString& text) {
            OnEndLabelEdit(tree->itemFromIndex(index), text);
        },
        tree_));
    matrixButton_ = new QPushButton(this);
    matrixButton_->setObjectName(QString::number(kMatrixButtonId));
    matrixButton_->setText("Matrix");
    matrixButton_->setToolTip("Data matrix");
    matrixButton_->setEnabled(false);
    connect(matrixButton_, &QPushButton::clicked, this, [this] { OnCommand(kMatrixButtonId); });
    for (int k = 1; k < kinds_.count; ++k)
        for (int side = 0; side < 2; ++side) {
            const int id = kFirstKindButtonId + 2 * k + side;
            auto* b = new QPushButton(this);
            b->setObjectName(QString::number(id));
            const std::string name = kinds_.name ? kinds_.name(k) : std::string();
            b->setText(QString(k < 5 ? kKindLabels[k] : "") + (side ? " C" : " R"));
            b->setToolTip(QString::fromStdString(name) + (side ? " of the columns" : " of the rows"));
            b->setEnabled(false);
            connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
            buttons_.push_back(b);
        }
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* previous) { OnSelectionChanged(now, previous); });
    tree->focusHook = [this] {
        if (!owner_ || owner_->IsBusy()) return;
        try {
            if (const KSubsetAccess* s = SubsetOf(tree_->currentItem()))
                if (s->GetVariable()) owner_->ShowInInfoPane(s->GetVariable());
        } catch (...) {
        }
    };
}

QPushButton* SubsetNavigateDlg::KindButton(int kind, bool rows) const {
    const int i = 2 * (kind - 1) + (rows ? 0 : 1);
    return kind >= 1 && i < static_cast<int>(buttons_.size()) ? buttons_[i] : nullptr;
}

SubsetNavigateDlg::ButtonColumn SubsetNavigateDlg::Column() const {
    // The column is as wide as the longest label needs in the font in use, so no label is cut.
    const int margin = 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, matrixButton_) + 6;
    int half = 30;
    for (const QPushButton* b : buttons_)
        half = std::max(half, b->fontMetrics().horizontalAdvance(b->text()) + margin);
    const int bw = std::max({62, 2 * half + 2, matrixButton_->fontMetrics().horizontalAdvance(matrixButton_->text()) + margin});
    const int rows = 1 + static_cast<int>(buttons_.size() + 1) / 2;
    const int bh = std::max(24, fontMetrics().height() + 8);
    return {bw, bh, 2 + rows * (bh + 2)};
}

QSize SubsetNavigateDlg::minimumSizeHint() const {
    // Every button shows whole, beside a tree that still shows the start of a name.
    const ButtonColumn c = Column();
    return {c.width + 2 + 60, c.height};
}

QSize SubsetNavigateDlg::sizeHint() const {
    const ButtonColumn c = Column();
    return {c.width + 2 + 120, c.height};
}

void SubsetNavigateDlg::resizeEvent(QResizeEvent*) {
    // The tree takes the width left of the button column; button pairs stand in rows below 1142.
    const ButtonColumn c = Column();
    const int bw = c.width, bh = c.buttonHeight;
    const int half = (bw - 2) / 2;
    const int l = std::max(0, width() - bw - 2);
    tree_->setGeometry(0, 0, l, height());
    matrixButton_->setGeometry(l + 1, 1, bw, bh);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const int k = static_cast<int>(i) / 2 + 1;
        const int x = i % 2 ? l + 1 + half + 2 : l + 1;
        buttons_[i]->setGeometry(x, 1 + k * (bh + 2), half, bh);
    }
}

bool SubsetNavigateDlg::HasResultOfKind(const KSubsetAccess& subset, int kind, bool direction) const {
    if (subset.IsEmpty() || !subset.GetVariable()) return false;
    for (const auto& [layer, pairing] : subset.GetSubsetUnchecked().Pairings()) {
        const auto* sl = dynamic_cast<const SubsetLayer*>(pairing.get());
        const KResultPart* part = sl ? sl->FindResult(kind, direction) : nullptr;
        if (part && part->IsValid()) return true;
    }
    return false;
}

bool SubsetNavigateDlg::HasResult(const KSubsetAccess& subset) const {
    return HasResultOfKind(subset, kind_, direction_);
}

void SubsetNavigateDlg::ClearTree() {
    // Emptying the tree is no pick of the user's.
    const bool was = refreshing_;
    refreshing_ = true;
    tree_->clear();
    refreshing_ = was;
}

const KSubsetAccess* SubsetNavigateDlg::SubsetOf(QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    auto* v = static_cast<script::VariableRecord*>(item->data(0, kVariableRole).value<void*>());
    if (!v || !v->content.value) return nullptr;
    return &SubsetIn(v);
}

QTreeWidgetItem* SubsetNavigateDlg::ItemOf(script::VariableRecord* variable) const {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, kVariableRole).value<void*>() == variable) return *it;
    return nullptr;
}

void SubsetNavigateDlg::SetItem(QTreeWidgetItem* item, script::VariableRecord* variable) {
    // Only what changed is set: every change of an item in the tree lays the tree out anew, and a
    // command that made thousands of subsets refreshes thousands of items.
    const int image = HasResult(SubsetIn(variable)) ? kImageResult : kImageNone;
    const QString text = QString::fromStdString(variable->name);
    if (item->text(0) != text) item->setText(0, text);
    if (item->data(0, kVariableRole).value<void*>() != variable)
        item->setData(0, kVariableRole, QVariant::fromValue<void*>(variable));
    const QVariant shown = item->data(0, kImageRole);
    if (!shown.isValid() || shown.toInt() != image) {
        item->setData(0, kImageRole, image);
        item->setIcon(0, ItemIcon(image));
    }
    if (!(item->flags() & Qt::ItemIsEditable)) item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// Synchronises the item with its subset and, in order, with the subset's children as the session lists
// them (a variable that only shares the subset has none).
void SubsetNavigateDlg::Fill(QTreeWidgetItem* item, script::VariableRecord* variable) {
    SetItem(item, variable);
    if (!current_.IsEmpty() && variable == current_.GetVariable()) tree_->setCurrentItem(item);
    // Looked up as sets: a subset may have thousands of children.
    const std::vector<script::VariableRecord*> children =
        SubsetIn(variable).GetSubsetUnchecked().ListedChildren(variable);
    const std::unordered_set<const script::VariableRecord*> members(children.begin(), children.end());
    std::unordered_set<const script::VariableRecord*> seen;
    for (int i = 0; i < item->childCount();) {
        QTreeWidgetItem* child = item->child(i);
        auto* v = static_cast<script::VariableRecord*>(child->data(0, kVariableRole).value<void*>());
        // An item whose subset is no longer a child of this one (its variable may be gone) or is internal
        // is dropped; the membership is checked before the variable is read.
        if (!v || !members.count(v) || Internal(v)) {
            delete item->takeChild(i);
            continue;
        }
        if (v->content.value) {
            Fill(child, v);
            seen.insert(v);
        }
        ++i;
    }
    // A new child's item goes at its place among its brothers' (a subset an undo gave back where it was).
    // The items kept are in the children's order, so the search for each one ends at once.
    int row = 0;
    for (script::VariableRecord* v : children) {
        if (Internal(v)) continue;
        if (seen.count(v)) {
            for (int i = row; i < item->childCount(); ++i)
                if (item->child(i)->data(0, kVariableRole).value<void*>() == v) {
                    row = i + 1;
                    break;
                }
            continue;
        }
        // Set up before it joins the tree, which then lays it out once.
        auto* added = new QTreeWidgetItem();
        SetItem(added, v);
        item->insertChild(row++, added);
        // The tree scrolls to the last item added, once it is filled: scrolled to at each, the tree would
        // lay all its items out at each.
        lastAdded_ = added;
        Fill(added, v);
    }
}

void SubsetNavigateDlg::Refresh(const KSubsetAccess* subset, SubsetNavigatorOwner* owner, bool direction) {
    if (!subset || subset->IsEmpty() || !owner || owner->IsBusy()) return;
    owner_ = owner;
    current_ = *subset;
    direction_ = direction;
    refreshing_ = true;
    setUpdatesEnabled(false);
    try {
        Subset* root = current_.GetSubset().GetRoot();
        script::VariableRecord* rootVariable = root ? root->GetVariable() : nullptr;
        if (!rootVariable) throw KError("Accessing undefined reference!");
        QTreeWidgetItem* top = tree_->topLevelItem(0);
        if (top && top->data(0, kVariableRole).value<void*>() != rootVariable) {
            tree_->clear();
            top = nullptr;
        }
        if (!top) {
            top = new QTreeWidgetItem(tree_);
            tree_->addTopLevelItem(top);
        }
        lastAdded_ = nullptr;
        Fill(top, rootVariable);
        top->setExpanded(true);
        tree_->expandAll();
        if (lastAdded_) tree_->scrollToItem(lastAdded_);
        lastAdded_ = nullptr;
        matrixButton_->setEnabled(owner->LayerCount() > 0);
        for (int k = 1; k < kinds_.count; ++k)
            for (bool rows : {true, false})
                if (QPushButton* b = KindButton(k, rows)) b->setEnabled(HasResultOfKind(current_, k, rows));
    } catch (...) {
        lastAdded_ = nullptr;
        tree_->clear();
    }
    refreshing_ = false;
    setUpdatesEnabled(true);
}

void SubsetNavigateDlg::OnSelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* previous) {
    if (refreshing_ || !owner_ || owner_->IsBusy()) return;
    try {
        if (!now) {
            // The item's data only, never its variable: the variable may be gone.
            owner_->SelectionCleared(
                previous ? static_cast<script::VariableRecord*>(previous->data(0, kVariableRole).value<void*>())
                         : nullptr);
            return;
        }
        const KSubsetAccess* s = SubsetOf(now);
        if (!s || !s->GetVariable()) return;
        if (HasResult(*s)) {
            owner_->ActivateView(*s, kind_, direction_);
            owner_->SetCurrentVariable(s->GetVariable());
        } else {
            owner_->SelectSubset(*s);
        }
    } catch (...) {
    }
}

void SubsetNavigateDlg::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
    if (refreshing_ || !owner_ || owner_->IsBusy()) return;
    try {
        // The variable of the item is renamed, which may be one that shares its subset.
        const KSubsetAccess* s = SubsetOf(item);
        auto* v = static_cast<script::VariableRecord*>(item->data(0, kVariableRole).value<void*>());
        if (s && s->GetVariable() && v) owner_->EndLabelEdit(*v, text.toStdString());
    } catch (...) {
    }
}

void SubsetNavigateDlg::OnCommand(int id) {
    if (!owner_ || current_.IsEmpty()) return;
    try {
        if (id == kMatrixButtonId) {
            owner_->SelectSubset(current_);
            return;
        }
        const int offset = id - kFirstKindButtonId;
        if (offset < 2 || offset >= 2 * kinds_.count) return;
        tree_->setFocus();
        owner_->ActivateView(current_, offset / 2, offset % 2 == 0);
    } catch (...) {
    }
}

std::string SubsetNavigateDlg::TipText(QTreeWidgetItem* item) const {
    if (!item || (owner_ && owner_->IsBusy())) return {};
    auto* v = static_cast<script::VariableRecord*>(item->data(0, kVariableRole).value<void*>());
    if (!v || !v->content.value) return {};
    std::string tip;
    if (!v->comment.empty()) tip = v->comment + "\r\n";
    const std::string name = kinds_.name ? kinds_.name(kind_) : std::string();
    if (name.empty()) return tip;
    const KSubsetAccess& subset = SubsetIn(v);
    if (HasResult(subset)) {
        tip += (kind_ == 0 ? std::string("Dendrogram") : name) + " Present in:";
        for (const auto& [layer, pairing] : subset.GetSubsetUnchecked().Pairings()) {
            const auto* sl = dynamic_cast<const SubsetLayer*>(pairing.get());
            const KResultPart* part = sl ? sl->FindResult(kind_, direction_) : nullptr;
            if (part && part->IsValid() && layer) tip += "\n\r  " + layer->name;
        }
    } else {
        tip += kind_ == 0 ? std::string("No Dendrogram Present") : "No " + name + " Present";
    }
    return tip;
}

} // namespace views
