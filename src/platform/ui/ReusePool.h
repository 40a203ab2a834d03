#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// Views a list keeps for reuse, by key, and the registered factories that make new ones when none is kept.
// A view's key is a prefix (collections keep headers and footers apart by kind) and its reuse identifier; a
// view without an identifier is never kept. A kept view is prepared for reuse as it is handed out.
template <typename T> class ReusePool {
public:
    using Factory = std::function<std::shared_ptr<T>()>;

    void registerFactory(const std::string& key, Factory factory) { factories_[key] = std::move(factory); }

    std::shared_ptr<T> take(const std::string& key) {
        auto it = kept_.find(key);
        if (it == kept_.end() || it->second.empty())
            return nullptr;
        auto view = std::move(it->second.back());
        it->second.pop_back();
        view->prepareForReuse();
        return view;
    }

    // A kept view, else a new one from the factory; nothing when neither is there.
    std::shared_ptr<T> takeOrMake(const std::string& key) {
        if (auto view = take(key))
            return view;
        auto factory = factories_.find(key);
        return factory == factories_.end() ? nullptr : factory->second();
    }

    // Takes the view out of its superview and keeps it.
    void put(const std::shared_ptr<T>& view, const std::string& prefix = {}) {
        view->removeFromSuperview();
        if (!view->reuseIdentifier().empty())
            kept_[prefix + view->reuseIdentifier()].push_back(view);
    }

    size_t size(const std::string& key) const {
        auto it = kept_.find(key);
        return it == kept_.end() ? 0 : it->second.size();
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<T>>> kept_;
};

} // namespace ui
