/*
 * Makes a reordered copy of a JSON data file. reorder reverses each listed top-level array, then
 * each channel's schedule and the home lists, and finally moves the campaign banner using the
 * already reversed lists. write reads the source file, runs it through reorder and writes the
 * result indented by two spaces. Keys that are missing or are not arrays pass through untouched.
 */
#include "support/ReorderedSampleData.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Anything that is not an array is left as it is, so a key holding an object or a number does no
// harm.
void reverse(rt::Json& list) {
    if (list.is_array())
        std::reverse(list.begin(), list.end());
}

} // namespace

rt::Json ReorderedSampleData::reorder(rt::Json data) {
    for (const char* key : {"channel_categories", "channels", "programme_categories", "home_shortcuts", "programmes",
                            "banners", "feedback", "messages", "viewers"})
        if (data.contains(key))
            reverse(data[key]);
    if (data.contains("channels") && data["channels"].is_array())
        for (auto& channel : data["channels"])
            if (channel.contains("schedule"))
                reverse(channel["schedule"]);
    if (data.contains("home") && data["home"].is_object())
        for (const char* key : {"live", "predate", "rows"})
            if (data["home"].contains(key))
                reverse(data["home"][key]);

    // The campaign: claimed already on the home carousel, waiting on the last category page's.
    rt::Json& banners = data["banners"];
    // The search runs on the already reversed banner list, so the first banner of slide type
    // kCampaignBanner in the new order is the one moved.
    auto campaign = std::find_if(banners.begin(), banners.end(),
                                 [](const rt::Json& b) { return b.value("slide_type", 0) == kCampaignBanner; });
    // The last positive pc_id in the reversed list wins: categories with ids 3, 5, 0 give 5. If
    // none is positive, nothing is moved.
    int64_t lastCategory = 0;
    for (const auto& c : data.value("programme_categories", rt::Json::array()))
        if (c.value("pc_id", int64_t(0)) > 0)
            lastCategory = c["pc_id"].get<int64_t>();
    if (campaign != banners.end() && lastCategory > 0) {
        // The copy is taken before the home banner is marked, so the category page gets the
        // unclaimed banner and the home carousel keeps the claimed one.
        rt::Json open = *campaign;
        (*campaign)["received"] = true;
        // Keyed by the id as text and appended, so the campaign banner ends up at the end of that
        // category's carousel.
        data["category_banners"][std::to_string(lastCategory)].push_back(std::move(open));
    }
    return data;
}

bool ReorderedSampleData::write(const std::filesystem::path& from, const std::filesystem::path& to,
                                std::string* error) {
    std::ifstream in(from, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto data = rt::parseJson(text.str());
    // Fails when the file cannot be read, does not parse, or is JSON but not an object, which
    // reorder needs.
    if (!in || !data || !data->is_object()) {
        if (error)
            *error = from.string() + " is not a readable data file";
        return false;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << reorder(std::move(*data)).dump(2) << "\n";
    // Closing before the check makes sure that errors from the final flush count as a failed
    // write.
    out.close();
    if (!out) {
        if (error)
            *error = "cannot write " + to.string();
        return false;
    }
    return true;
}
