#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string>

class BaseLabel;

// A category chip of the channels tab; blue while selected.
class ChannelCategoryCell : public ui::CollectionViewCell {
public:
    ChannelCategoryCell();

    void setTitle(const std::string& title);
    void setSelected(bool selected) override;

    const std::shared_ptr<BaseLabel>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<BaseLabel> titleLabel_;
};
