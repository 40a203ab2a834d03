#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <functional>
#include <memory>

class BaseButton;
namespace ui {
class Control;
}

// The last item of the home page: a rounded button that leads to more programmes to reserve.
class HomeMoreBillCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kTitle = "更多预约节目";

    HomeMoreBillCell();

    // The first block also connects the button, now that the cell has an owner to be watched through.
    void setDidMoreBlock(std::function<void()> block);
    void didMoreBill(ui::Control& sender);

    std::function<void()> didMoreBlock;
    const std::shared_ptr<BaseButton>& moreButton() const { return moreButton_; }

private:
    std::shared_ptr<BaseButton> moreButton_;
    bool buttonConnected_ = false;
};
