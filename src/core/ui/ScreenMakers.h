#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class View;
class ViewController;
} // namespace ui

// The screens of the modules above core that core's banner actions and programme opener open. Core names none
// of their classes: the application installs the makers at start, and tests install what they need. A maker
// left empty opens nothing (with a line in the log). Main thread only.
struct ScreenMakers {
    // The play screen of a channel; pgId 0 plays what is on now.
    using Play = std::function<std::shared_ptr<ui::ViewController>(int64_t channelId, int64_t pgId)>;
    // The detail page of a programme (preType 2) or guide entry (1); `didBlock(reserved)` runs when the page goes
    // away, with whether the programme is then reserved.
    using ReserveDetail = std::function<std::shared_ptr<ui::ViewController>(
        int64_t channelId, int64_t mixId, int64_t preType, std::function<void(bool reserved)> didBlock)>;
    // The campaign's page of a ticket already received.
    using CampaignTicket = std::function<std::shared_ptr<ui::ViewController>(std::optional<std::string> shareUrl)>;
    // The campaign's pop-up; `shareBlock(shared)` runs when the user has shared, or not.
    using CampaignPopup = std::function<std::shared_ptr<ui::View>(std::optional<std::string> shareUrl,
                                                                  std::function<void(bool shared)> shareBlock)>;
    // The form that claims a ticket after the share; `didBlock(claimed)` runs when the claim is answered.
    using ClaimForm = std::function<std::shared_ptr<ui::ViewController>(std::optional<std::string> shareUrl,
                                                                        std::function<void(bool claimed)> didBlock)>;

    Play play;
    ReserveDetail reserveDetail;
    CampaignTicket campaignTicket;
    CampaignPopup campaignPopup;
    ClaimForm claimForm;

    // Replaces every maker at once (an empty set takes them all away).
    static void install(ScreenMakers makers);
    static const ScreenMakers& installed();
};
