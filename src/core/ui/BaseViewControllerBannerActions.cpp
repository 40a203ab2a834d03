// What a tapped banner, pop-up or advertisement does, by its slide_type, on behalf of the screen it was
// tapped on.
#include "core/ui/BaseViewController.h"

#include "core/model/BannerModel.h"
#include "core/ui/ProgrammeOpener.h"
#include "core/ui/ScreenMakers.h"
#include "core/ui/WebViewController.h"
#include "platform/rt/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popup.h"

namespace {

constexpr double kPopupMaskAlpha = 0.8;

std::optional<std::string> campaignLink(const BannerModel& banner) {
    // An empty share_url becomes nullopt, so the makers never receive an empty link.
    if (banner.share_url.empty())
        return std::nullopt;
    return banner.share_url;
}

// The installed maker, copied (a screen being made may install others); logged when there is none.
template <typename Maker> Maker installedMaker(Maker ScreenMakers::*which, const char* what) {
    Maker make = ScreenMakers::installed().*which;
    // A missing maker is still returned, as an empty function; every caller tests it before
    // calling.
    if (!make)
        OMBRA_LOG("no maker installed for the {}: the banner opens nothing", what);
    return make;
}

} // namespace

void BaseViewController::showBannerView(std::shared_ptr<BannerModel> banner, std::function<void(bool)> success) {
    if (!banner)
        return;
    // shared_from_this needs this screen to be owned by a shared_ptr; the strong pointer goes to
    // ProgrammeOpener and seeds the weak one the pop-up callback keeps.
    auto self = std::static_pointer_cast<BaseViewController>(shared_from_this());
    switch (banner->slide_type) {
    case 1:
        if (auto make = installedMaker(&ScreenMakers::play, "play screen"))
            if (auto screen = make(banner->channel_id, 0))
                presentViewController(screen, false);
        break;
    case 3:
        if (auto nav = navigationController())
            nav->pushViewController(WebViewController::initWithBannerModel(banner), true);
        break;
    case 5:
        // ProgrammeOpener gets the programme's channel, id, play time and end time and picks the
        // action itself; the completion passed here does nothing.
        ProgrammeOpener::tap(self, {banner->channel_id, banner->pg_id, banner->pg_playtime, banner->pg_endtime, 2},
                             [](BaseViewController&, int64_t) {});
        break;
    case 6: {
        auto link = campaignLink(*banner);
        // A campaign already received skips the pop-up and pushes the ticket page; without a maker
        // or a navigation stack nothing happens.
        if (banner->received) {
            auto make = installedMaker(&ScreenMakers::campaignTicket, "ticket page");
            auto nav = navigationController();
            if (make && nav)
                if (auto page = make(link))
                    nav->pushViewController(page, true);
            break;
        }
        auto makePopup = installedMaker(&ScreenMakers::campaignPopup, "campaign pop-up");
        if (!makePopup)
            break;
        std::weak_ptr<BaseViewController> weak = self;
        // The callback keeps only a weak pointer to this screen, with copies of link and success,
        // so the pop-up does not keep the screen alive.
        auto view = makePopup(link, [weak, link, success](bool shared) {
            if (!shared)
                return;
            // The screen that showed the banner may have gone while the share was out.
            auto screen = weak.lock();
            auto nav = screen ? screen->navigationController() : nullptr;
            if (!nav)
                return;
            auto make = installedMaker(&ScreenMakers::claimForm, "claim form");
            if (!make)
                return;
            auto form = make(link, [success](bool claimed) {
                // success may have been passed empty, so it is tested before each call.
                if (success)
                    success(claimed);
            });
            if (form)
                nav->pushViewController(form, true);
        });
        // A maker that returns no view means no pop-up is shown.
        if (!view)
            break;
        auto popup = ui::Popup::create(view, ui::PopupShowType::ShrinkIn, ui::PopupDismissType::ShrinkOut,
                                       ui::PopupMaskType::Dimmed, false, false);
        // The mask alpha is set before show() is called.
        popup->dimmedMaskAlpha = kPopupMaskAlpha;
        popup->show();
        break;
    }
    default:
        // 4 is a picture only; other values do nothing either.
        break;
    }
}
