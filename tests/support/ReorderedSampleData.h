#pragma once

#include "platform/rt/Json.h"

#include <filesystem>
#include <string>

// The demo's sample data in another arrangement, for a stand-in application server with the same commands and
// content in another order: every list is reversed (channels and their schedules, categories, programmes, home
// lists, banners, messages, feedback, viewers), and the share-to-claim campaign's banner leaves the home carousel
// for the end of the carousel of the category page that comes last, while a copy of it marked as already claimed
// takes its place on the home carousel. A channel's routes keep their order: it is the order the player tries
// them in, and the demo's failing first route is part of what is shown.
class ReorderedSampleData {
public:
    static constexpr int kCampaignBanner = 6;

    static rt::Json reorder(rt::Json data);
    // Reads a data file and writes it reordered; false with the reason when it cannot.
    static bool write(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);
};
