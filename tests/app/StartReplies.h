#pragma once

#include "support/TestAppServer.h"

// What a loopback application server answers to the requests of the command's first seconds: a user id, a
// remote configuration, no advertisement and no upgrade.
inline void answerTheStart(TestAppServer& server) {
    server.setReply("post_user_client", {{"code", 0}, {"data", {{"user_id", 99}}}});
    server.setReply("get_text", {{"code", 0}, {"data", {{"map", {{"proportion", 14}}}}}});
    server.setReply("entry_adv", {{"code", 0}, {"data", nullptr}});
    server.setReply("post_upgrade", {{"code", 0}, {"data", nullptr}});
    server.setReply("post_user_gps", {{"code", 0}});
}
