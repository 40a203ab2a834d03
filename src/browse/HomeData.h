#pragma once

#include "browse/HomeLayout.h"
#include "browse/MediaModel.h"
#include "browse/SortModel.h"
#include "core/model/BannerModel.h"
#include "core/model/BillModel.h"
#include "platform/rt/Json.h"

#include <memory>
#include <vector>

// The home page's lists as one reply of "index" gives them. Items are shared so that a screen opened from one
// of them (the programme detail page) can update the item itself, wherever it stands by then.
struct HomeData {
    std::shared_ptr<MediaModel> playBillModel;
    std::vector<std::shared_ptr<BannerModel>> banners;
    std::vector<std::shared_ptr<SortModel>> sortArray;
    std::vector<std::shared_ptr<MediaModel>> channelArray;
    std::vector<std::shared_ptr<BillModel>> channelbillArray;
    std::vector<std::shared_ptr<BillModel>> billArray;

    // A whole reply ({"code", "msg", "data"}): anything of the wrong kind counts as missing, a "data" that is
    // not a dictionary gives nothing at all. Computes every programme's state, which reads the database: call
    // it off the main thread.
    static HomeData parse(const rt::Json& reply);

    HomeContent content() const;
};
