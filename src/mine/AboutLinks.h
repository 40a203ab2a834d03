#pragma once

#include <string>

// The about page's values of the build: the application's store identifier and the two official accounts. A
// deployment (or a test) may install others; main thread only.
struct AboutLinks {
    std::string appStoreId = "1034567890";
    std::string reviewPageBase = "https://itunes.apple.com/app/id";
    std::string weiboName = "OmbraTV";
    std::string weiboPage = "https://m.weibo.cn/ombratv";
    std::string weixinName = "OmbraTV";
    std::string weixinAccount = "gh_0a1b2c3d4e5f";

    // The store's page of user reviews for the application.
    std::string reviewPageURL() const { return reviewPageBase + appStoreId + "?action=write-review"; }

    static AboutLinks current();
    static void install(const AboutLinks& links);
    static void reset();
};
