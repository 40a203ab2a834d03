#pragma once

#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The ground of a test that starts the ombratv command: a folder of its own for the user's folders, and a
// loopback application server that answers the requests of the command's first seconds (a user id, a remote
// configuration, no advertisement and no upgrade).
class OmbratvServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ombratv-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.setReply("post_user_client", {{"code", 0}, {"data", {{"user_id", 99}}}});
        server.setReply("get_text", {{"code", 0}, {"data", {{"map", {{"proportion", 14}}}}}});
        server.setReply("entry_adv", {{"code", 0}, {"data", nullptr}});
        server.setReply("post_upgrade", {{"code", 0}, {"data", nullptr}});
        server.setReply("post_user_gps", {{"code", 0}});
    }
    void TearDown() override {
        server.stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path dir;
    TestAppServer server;
};
