#pragma once

#include "browse/BillView.h"
#include "platform/ui/CollectionViewCell.h"

#include <memory>

// A programme row of the home page: the row view over a thin separator line.
class HomeBillCell : public ui::CollectionViewCell {
public:
    HomeBillCell();

    const std::shared_ptr<BillView>& billView() const { return billView_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

private:
    std::shared_ptr<BillView> billView_;
    std::shared_ptr<ui::View> lineView_;
};
