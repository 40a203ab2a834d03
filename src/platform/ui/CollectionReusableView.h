#pragma once

#include "platform/ui/View.h"

#include <string>

namespace ui {

// A view a collection view shows and reuses: a cell, or a section's header or footer.
class CollectionReusableView : public View {
public:
    CollectionReusableView() : View(Rect{0, 0, 50, 50}) {}
    explicit CollectionReusableView(const Rect& frame) : View(frame) {}

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& id) { reuseIdentifier_ = id; }
    // Called before a reused view is handed out again.
    virtual void prepareForReuse() {}

private:
    std::string reuseIdentifier_;
};

} // namespace ui
