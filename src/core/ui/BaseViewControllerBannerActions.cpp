// What a tapped banner, pop-up or advertisement does, by its slide_type, on behalf of the screen it was
// tapped on.
#include "core/ui/BaseViewController.h"

#include "campaign/CaiPiaoView.h"
#include "campaign/CaiPiaoViewController.h"
#include "campaign/CheckPhoneViewController.h"
#include "core/model/BannerModel.h"
#include "core/ui/ProgrammeOpener.h"
#include "core/ui/WebViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popup.h"
#include "player/PlayViewController.h"

namespace {

constexpr double kPopupMaskAlpha = 0.8;

std::optional<std::string> campaignLink(const BannerModel& banner) {
    if (banner.share_url.empty())
        return std::nullopt;
    return banner.share_url;
}

} // namespace

void BaseViewController::showBannerView(std::shared_ptr<BannerModel> banner, std::function<void(bool)> success) {
    if (!banner)
        return;
    auto self = std::static_pointer_cast<BaseViewController>(shared_from_this());
    switch (banner->slide_type) {
    case 1:
        presentViewController(PlayViewController::create(banner->channel_id, 0), false);
        break;
    case 3:
        if (auto nav = navigationController())
            nav->pushViewController(WebViewController::initWithBannerModel(banner), true);
        break;
    case 5:
        ProgrammeOpener::tap(self, {banner->channel_id, banner->pg_id, banner->pg_playtime, banner->pg_endtime, 2},
                             [](BaseViewController&, int64_t) {});
        break;
    case 6: {
        auto link = campaignLink(*banner);
        if (banner->received) {
            if (auto nav = navigationController())
                nav->pushViewController(CaiPiaoViewController::initWithShareUrl(link), true);
            break;
        }
        auto view = CaiPiaoView::initWithShareUrl(link);
        std::weak_ptr<BaseViewController> weak = self;
        view->shareBlock = [weak, link, success](bool shared) {
            if (!shared)
                return;
            // The screen that showed the banner may have gone while the share was out.
            auto screen = weak.lock();
            auto nav = screen ? screen->navigationController() : nullptr;
            if (!nav)
                return;
            auto form = CheckPhoneViewController::initWithShareUrl(link);
            form->didBlock = [success](bool claimed) {
                if (success)
                    success(claimed);
            };
            nav->pushViewController(form, true);
        };
        auto popup = ui::Popup::create(view, ui::PopupShowType::ShrinkIn, ui::PopupDismissType::ShrinkOut,
                                       ui::PopupMaskType::Dimmed, false, false);
        popup->dimmedMaskAlpha = kPopupMaskAlpha;
        popup->show();
        break;
    }
    default:
        // 4 is a picture only; other values do nothing either.
        break;
    }
}
