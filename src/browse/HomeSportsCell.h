#pragma once

#include "browse/SportsView.h"
#include "platform/ui/CollectionViewCell.h"

#include <memory>

// A match row of the home page: the row view over a thin separator line.
class HomeSportsCell : public ui::CollectionViewCell {
public:
    HomeSportsCell();

    const std::shared_ptr<SportsView>& billView() const { return billView_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

private:
    std::shared_ptr<SportsView> billView_;
    std::shared_ptr<ui::View> lineView_;
};
