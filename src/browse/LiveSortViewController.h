#pragma once

#include "browse/ProgrameModel.h"
#include "core/ui/BaseViewController.h"
#include "platform/rt/Json.h"
#include "platform/ui/PagingViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

class PelDataStatusView;
struct OrvRequestError;

// The programme-lists tab: one page per programme category of the server under a title menu in the navigation
// bar. A category with a negative id is the all-channels guide, every other one a category page. Pages are made
// when first shown and kept for the life of the tab, also across reloads. The home page asks for a category with
// setSelectedId before it switches here; the id is kept and applied by every later load.
class LiveSortViewController : public ui::PagingViewController<BaseViewController>,
                               public ui::PagingDataSource,
                               public ui::PagingDelegate {
public:
    static constexpr const char* kTitle = "推荐";
    static constexpr const char* kCacheFile = "ombra_cache_04.do";

    static std::shared_ptr<LiveSortViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void getProgrameCategory();
    void resolveCategoryData(const rt::Json& reply);
    void setSelectedId(int64_t pcId);

    int64_t selectedId() const { return selectedId_; }
    const std::vector<ProgrameModel>& categorys() const { return categorys_; }
    // One entry per category index: nothing until that page is first asked for.
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const { return viewControllers_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }

    int numberOfPages(ui::PagingController&) override;
    std::shared_ptr<ui::ViewController> pageAtIndex(ui::PagingController&, int index) override;
    std::string titleAtIndex(ui::PagingController&, int index) override;

    LiveSortViewController();

protected:
    // Reads the categories of a "programe_category" reply; runs on the global queue.
    virtual std::vector<ProgrameModel> parseCategoryData(const rt::Json& reply) const;

private:
    std::shared_ptr<LiveSortViewController> self();
    void answered(const rt::Json& reply);
    void failed(const OrvRequestError& error);
    // The retry: the status view hides and the progress notice shows while the tab loads again.
    void loadAgain();

    int64_t selectedId_ = 0;
    std::vector<ProgrameModel> categorys_;
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    // Parses are numbered as they start; the newest one applied wins over any older one still running.
    uint64_t parseSerial_ = 0;
    uint64_t appliedSerial_ = 0;
};
