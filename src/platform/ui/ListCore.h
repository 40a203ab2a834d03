#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListCellHost.h"
#include "platform/ui/ReusePool.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class View;

// What tables and collections share: the reuse pool of cells, the cells in view by index path, and the
// selection rules. The list view works out which index paths are in view and places the cells; the core
// keeps the books. Cells in view answer to the core (their touches come here) until they go back to the pool.
//
// Selection: one item at a time unless several are allowed. Selecting in code tells nobody; a user's tap asks
// first (the list may redirect or refuse it) and tells after, and with several allowed a second tap on a
// selected item takes it back. A reload forgets the selection of what it reloads.
template <typename Cell> class ListCore final : public ListCellHost {
public:
    using Factory = std::function<std::shared_ptr<Cell>()>;

    // How the core reaches the list's data and delegate.
    struct Hooks {
        // Whether an index path names an item now.
        std::function<bool(const IndexPath&)> exists;
        // The item a user's tap selects instead, or nothing to refuse the tap.
        std::function<std::optional<IndexPath>(const IndexPath&)> willSelect;
        std::function<void(const IndexPath&)> didSelect;
        std::function<void(const IndexPath&)> didDeselect;
        std::function<void(Cell&, const IndexPath&)> didEndDisplaying;
    };

    ListCore(View& owner, Hooks hooks) : owner_(owner), hooks_(std::move(hooks)) {}
    ~ListCore() {
        for (auto& [ip, cell] : visible_)
            cell->host_ = nullptr;
    }
    ListCore(const ListCore&) = delete;
    ListCore& operator=(const ListCore&) = delete;

    bool allowsSelection() const override { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    View* listView() const override { return &owner_; }
    void cellTapped(View& cell) override {
        if (auto ip = indexPathOf(cell))
            userSelect(*ip);
    }

    // Reuse.
    void registerCell(const std::string& identifier, Factory factory) {
        pool_.registerFactory(identifier, std::move(factory));
    }
    std::shared_ptr<Cell> dequeue(const std::string& identifier) { return pool_.take(identifier); }
    std::shared_ptr<Cell> dequeueOrMake(const std::string& identifier) { return pool_.takeOrMake(identifier); }
    size_t poolSize(const std::string& identifier) const { return pool_.size(identifier); }

    // Cells in view.
    const std::map<IndexPath, std::shared_ptr<Cell>>& visible() const { return visible_; }
    std::shared_ptr<Cell> cellAt(const IndexPath& ip) const {
        auto it = visible_.find(ip);
        return it == visible_.end() ? nullptr : it->second;
    }
    std::optional<IndexPath> indexPathOf(const View& cell) const {
        for (auto& [ip, c] : visible_)
            if (static_cast<const View*>(c.get()) == &cell)
                return ip;
        return std::nullopt;
    }
    std::vector<std::shared_ptr<Cell>> visibleCells() const {
        std::vector<std::shared_ptr<Cell>> out;
        for (auto& [ip, cell] : visible_)
            out.push_back(cell);
        return out;
    }
    std::vector<IndexPath> visibleIndexPaths() const {
        std::vector<IndexPath> out;
        for (auto& [ip, cell] : visible_)
            out.push_back(ip);
        return out;
    }

    // A cell the data source gave for an item coming into view: it answers to this list and shows whether
    // its item is selected.
    void show(const IndexPath& ip, const std::shared_ptr<Cell>& cell) {
        cell->host_ = this;
        showSelected(*cell, isSelected(ip), false);
        visible_[ip] = cell;
    }

    // Cells whose items left the view go back to the pool (before new ones are asked for, so those can reuse
    // them), and the list hears that each ended displaying.
    template <typename Keep> void recycleUnless(Keep keep) {
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (keep(it->first)) {
                ++it;
                continue;
            }
            auto cell = it->second;
            IndexPath ip = it->first;
            it = visible_.erase(it);
            recycle(cell);
            hooks_.didEndDisplaying(*cell, ip);
        }
    }

    // Everything is asked for again: every cell goes back to the pool and the selection is forgotten.
    void reloadAll() {
        auto cells = std::move(visible_);
        visible_.clear();
        for (auto& [ip, cell] : cells) {
            recycle(cell);
            hooks_.didEndDisplaying(*cell, ip);
        }
        selected_.clear();
    }

    void reloadItems(const std::vector<IndexPath>& indexPaths) {
        for (auto& ip : indexPaths) {
            std::erase(selected_, ip);
            auto it = visible_.find(ip);
            if (it == visible_.end())
                continue;
            auto cell = it->second;
            visible_.erase(it);
            recycle(cell);
        }
    }

    // Its cells go back to the pool without ending their display, as reloading single items does.
    void reloadSection(int section) {
        std::erase_if(selected_, [section](const IndexPath& ip) { return ip.section == section; });
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (it->first.section != section) {
                ++it;
                continue;
            }
            auto cell = it->second;
            it = visible_.erase(it);
            recycle(cell);
        }
    }

    // Selection.
    bool isSelected(const IndexPath& ip) const {
        return std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    }
    std::vector<IndexPath> selectedIndexPaths() const {
        auto out = selected_;
        std::sort(out.begin(), out.end());
        return out;
    }

    // Selection in code; false when the index path names no item.
    bool select(const IndexPath& ip, bool animated) {
        if (!hooks_.exists(ip))
            return false;
        if (!allowsMultipleSelection_)
            deselectOthers(ip, animated, false);
        mark(ip, animated);
        return true;
    }

    void deselect(const IndexPath& ip, bool animated) {
        std::erase(selected_, ip);
        if (auto cell = cellAt(ip))
            showSelected(*cell, false, animated);
    }

    // A user's tap: the list hears of each selection and deselection it makes.
    void userSelect(const IndexPath& ip) {
        if (!allowsSelection_ || !hooks_.exists(ip))
            return;
        if (allowsMultipleSelection_ && isSelected(ip)) {
            deselect(ip, false);
            hooks_.didDeselect(ip);
            return;
        }
        std::optional<IndexPath> target = hooks_.willSelect(ip);
        if (!target || !hooks_.exists(*target))
            return;
        if (!allowsMultipleSelection_)
            deselectOthers(*target, false, true);
        mark(*target, false);
        hooks_.didSelect(*target);
    }

private:
    // Tables animate selection; collections' cells take no such flag.
    static void showSelected(Cell& cell, bool on, bool animated) {
        if constexpr (requires { cell.setSelected(on, animated); })
            cell.setSelected(on, animated);
        else
            cell.setSelected(on);
    }

    void recycle(const std::shared_ptr<Cell>& cell) {
        cell->host_ = nullptr;
        pool_.put(cell);
    }

    void mark(const IndexPath& ip, bool animated) {
        if (!isSelected(ip))
            selected_.push_back(ip);
        if (auto cell = cellAt(ip))
            showSelected(*cell, true, animated);
    }

    void deselectOthers(const IndexPath& keep, bool animated, bool tell) {
        for (auto& other : std::vector<IndexPath>(selected_)) {
            if (other == keep)
                continue;
            deselect(other, animated);
            if (tell)
                hooks_.didDeselect(other);
        }
    }

    View& owner_;
    Hooks hooks_;
    ReusePool<Cell> pool_;
    std::map<IndexPath, std::shared_ptr<Cell>> visible_;
    std::vector<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
};

} // namespace ui
