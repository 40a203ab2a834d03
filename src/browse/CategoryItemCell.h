#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string>

class BaseLabel;

// A channel in the channel picker: its name on a light grey tile, white on blue while chosen.
class CategoryItemCell : public ui::CollectionViewCell {
public:
    CategoryItemCell();

    void setTitle(const std::string& title);
    void setSelected(bool selected) override;
    const std::shared_ptr<BaseLabel>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<BaseLabel> titleLabel_;
};
