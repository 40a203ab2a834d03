#pragma once

#include <string>

// The application's identifiers and keys with the outside services: sharing (and its three platforms), push,
// the map and the store's rating page. They are settings, not constants of the build; the defaults are the
// values the application has always shipped with. None of them is ever written to the console.
struct ServiceKeys {
    std::string shareAppKey = "ombratv-share";
    std::string wechatAppId = "wx0b7a5c1e2d3f4a59";
    std::string wechatAppSecret = "ombratv-wechat-secret";
    std::string qqAppId = "1105293471";
    std::string qqAppKey = "ombratv-qq-key";
    std::string weiboAppKey = "2846193705";
    std::string weiboAppSecret = "ombratv-weibo-secret";
    std::string weiboRedirectUri = "https://api.weibo.example/oauth2/default.html";
    std::string pushAppKey = "ombratv-push";
    std::string mapKey = "ombratv-map";
    std::string storeId = "1084529633";
};
