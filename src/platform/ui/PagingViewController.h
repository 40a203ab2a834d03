#pragma once

#include "platform/ui/PagingController.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {

// A screen of pages under a title menu, on any screen class: PagingViewController<BaseScreen> gives the
// application's own base screen the paging behaviour of PagingController.
template <typename Base = ViewController> class PagingViewController : public Base {
public:
    PagingViewController() = default;

    PagingController& paging() {
        if (!paging_)
            paging_ = std::make_shared<PagingController>(*this);
        return *paging_;
    }
    int selectedIndex() { return paging().selectedIndex(); }
    void setSelectedIndex(int index) { paging().setSelectedIndex(index); }
    void reloadData() { paging().reloadData(); }

    void viewDidLoad() override {
        Base::viewDidLoad();
        paging().hostViewDidLoad();
    }

private:
    std::shared_ptr<PagingController> paging_;
};

} // namespace ui
