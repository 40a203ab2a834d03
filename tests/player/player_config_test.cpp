/*
 * Checks that a default-constructed OrvPlayerConfig has zero channel and programme ids, an empty
 * channel name and no share texts.
 */
#include "player/OrvPlayerConfig.h"

#include <gtest/gtest.h>

namespace {

TEST(OrvPlayerConfigTest, NewConfigurationHasNoChannelNoProgrammeAndNoShareTexts) {
    OrvPlayerConfig config;
    EXPECT_EQ(config.channel_id, 0);
    EXPECT_EQ(config.pg_id, 0);
    EXPECT_EQ(config.channelName, "");
    EXPECT_FALSE(config.share_url.has_value());
    EXPECT_FALSE(config.share_title.has_value());
    EXPECT_FALSE(config.share_content.has_value());
}

} // namespace
