#pragma once

#include "browse/HomeData.h"
#include "core/db/ReservationChanges.h"
#include "core/ui/BaseViewController.h"
#include "core/ui/WixLoopViewDelegate.h"
#include "platform/rt/Json.h"
#include "platform/ui/CollectionView.h"

#include <cstdint>
#include <functional>
#include <memory>

class HomeLivePlayCell;
class OrvHeaderRefresh;
class PelDataStatusView;
class WixLoopView;
struct OrvRequestError;

// The root screen of the home tab: banners, category shortcuts, live channels (the top one big, with a muted
// live preview), programmes to reserve, programme rows and a button to more programmes to reserve, in one
// scrolling collection. The reply of the last load shows at once from the cache file, then the server's
// "index" replaces it; an older copy never replaces a newer one.
class HomeViewController : public BaseViewController,
                           public ui::CollectionViewDataSource,
                           public ui::CollectionViewDelegate,
                           public WixLoopViewDelegate {
public:
    static constexpr const char* kTitle = "OmbraTV";
    static constexpr const char* kCacheFile = "ombra_cache_01.do";
    static constexpr int kBannerTag = 1;
    // Tabs of the shell this page switches to.
    static constexpr size_t kChannelsTab = 1;
    static constexpr size_t kProgrammeListsTab = 2;

    static std::shared_ptr<HomeViewController> create();
    ~HomeViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getHomeData();
    // isLocal: the reply is the cached copy, which never starts the live preview.
    void resolveHomeData(std::shared_ptr<const rt::Json> reply, bool isLocal);
    void loadBannerView();
    void showNearbyVC();

    int numberOfSectionsInCollectionView(ui::CollectionView& view) override;
    int numberOfItemsInSection(ui::CollectionView& view, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& ip) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& view,
                                                                                  const std::string& kind,
                                                                                  const ui::IndexPath& ip) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& ip) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& view, int section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& view, int section) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& view, int section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& ip) override;

    int64_t countOfImageForWixLoopView(WixLoopView& loopView) override;
    std::shared_ptr<ui::View> viewForWixLoopView(WixLoopView& loopView, int64_t index) override;
    void selectViewAtIndex(WixLoopView& loopView, int64_t index) override;

    const std::shared_ptr<ui::CollectionView>& collectionView();
    const HomeData& data() const { return data_; }
    bool isLocalData() const { return isLocalData_; }
    const std::shared_ptr<WixLoopView>& bannerView() const { return bannerView_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }
    const std::shared_ptr<OrvHeaderRefresh>& refreshHeader() const { return refreshHeader_; }

protected:
    // Reads a reply into lists; runs on the global queue.
    virtual HomeData parseHomeData(const rt::Json& reply) const { return HomeData::parse(reply); }

private:
    std::shared_ptr<HomeViewController> self();
    void homeReply(const rt::Json& reply);
    void homeFailed(const OrvRequestError& error);
    // The retry: the status view hides and the progress notice shows while the page loads again.
    void loadAgain();
    void endLoading();
    void applyHomeData(HomeData data, bool isLocal, uint64_t serial);
    // The cached copy never starts the preview, nor does a page that is not on screen.
    bool mayStartPreview() const;
    void stopLivePreview();
    // A tapped live item, programme to reserve or programme row: its state is computed anew before it opens.
    void openItem(const ui::IndexPath& ip);
    void restyle(const ui::IndexPath& ip, int64_t state);
    // The items of a programme whose reservation changed take its new state, and their cells show it.
    void followReservation(const ReservationChanges::Change& change);
    std::shared_ptr<ui::CollectionViewCell> programmeCell(ui::CollectionView& view, const ui::IndexPath& ip);
    static void reservationChanged(const std::weak_ptr<HomeViewController>& weak,
                                   const std::shared_ptr<BillModel>& bill, const std::shared_ptr<MediaModel>& media,
                                   int section, int64_t state);

    HomeData data_;
    bool isLocalData_ = false;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<WixLoopView> bannerView_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    std::shared_ptr<OrvHeaderRefresh> refreshHeader_;
    // Parses are numbered as they start; the newest one applied wins over any older one still running.
    uint64_t parseSerial_ = 0;
    uint64_t appliedSerial_ = 0;
    // The big live cell keeps its preview while the page is on screen, also while a reload or a scroll has
    // taken it out of the collection for a moment; the page stops it when it leaves the screen.
    std::weak_ptr<HomeLivePlayCell> liveCell_;
    bool onScreen_ = false;
};
