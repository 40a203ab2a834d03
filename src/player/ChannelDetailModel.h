#pragma once

#include "core/model/ChannelModel.h"
#include "core/model/RouteModel.h"
#include "platform/rt/Json.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The reply of "channel_detail": the channel, its stream routes in server order, and the texts it is shared with.
// The share texts stay empty when the server gives none, so the share panel can use its own defaults.
struct ChannelDetailModel {
    std::optional<ChannelModel> channel;
    std::vector<RouteModel> route;
    std::optional<std::string> share_url;
    std::optional<std::string> share_title;
    std::optional<std::string> share_content;

    void mapFields(const ModelMapper& m) {
        m.list<RouteModel>("route", route);
        m.field("share_url", share_url);
        m.field("share_title", share_title);
        m.field("share_content", share_content);
    }

    // Anything but a dictionary gives no model; a "channel" that is not a dictionary gives no channel.
    static std::shared_ptr<ChannelDetailModel> fromDictionary(const rt::Json& data) {
        auto model = ModelMapper::makeShared<ChannelDetailModel>(data);
        if (model) {
            auto channel = data.find("channel");
            if (channel != data.end())
                model->channel = ModelMapper::make<ChannelModel>(*channel);
        }
        return model;
    }
};
