// Which view of an axis pane shows which layer's tree: the lower-left pane and the column pane keep one
// view per layer whose tree on their axis has been calculated.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace views {

class TreeViewSet {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    QWidget* View(int i) const { return InRange(i) ? entries_[std::size_t(i)].view : nullptr; }
    // The layer a view shows; empty while it stands in for the shown layer without a tree.
    const std::string& Layer(int i) const {
        static const std::string none;
        return InRange(i) ? entries_[std::size_t(i)].layer : none;
    }
    int Find(const std::string& layer) const {
        for (int i = 0; i < Count(); ++i)
            if (entries_[std::size_t(i)].layer == layer) return i;
        return -1;
    }
    int FindView(const QWidget* view) const {
        for (int i = 0; i < Count(); ++i)
            if (view && entries_[std::size_t(i)].view == view) return i;
        return -1;
    }
    void Add(QWidget* view, std::string layer) { entries_.push_back({view, std::move(layer)}); }
    void SetLayer(int i, std::string layer) {
        if (InRange(i)) entries_[std::size_t(i)].layer = std::move(layer);
    }
    void EraseView(const QWidget* view) {
        const int i = FindView(view);
        if (i >= 0) entries_.erase(entries_.begin() + i);
    }
    void Clear() { entries_.clear(); }
    // Each new view takes the next id, never one of a removed view.
    int NextId() { return nextId_++; }

private:
    bool InRange(int i) const { return i >= 0 && i < Count(); }
    struct Entry {
        QWidget* view;
        std::string layer;
    };
    std::vector<Entry> entries_;
    int nextId_ = 0;
};

} // namespace views
