#pragma once

#include "platform/ui/CollectionReusableView.h"

#include <memory>
#include <string>

class BaseLabel;

// A category's name over its channels in the channel picker.
class CategoryTitleReusableView : public ui::CollectionReusableView {
public:
    CategoryTitleReusableView();

    void setTitle(const std::string& title);
    const std::shared_ptr<BaseLabel>& titleLabel() const { return titleLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<BaseLabel> titleLabel_;
};
