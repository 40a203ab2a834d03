/*
 * Tests the device identifier and the stores behind it. KeyChainStore archives a JSON value under
 * an item name in the keychain. UUID::getUUID makes a random identifier once, keeps it in the
 * process and saves it to that keychain item. UserData keeps the user id and location in user
 * defaults. To plant raw or broken items, the tests write past the archive layer through
 * store::Keychain or the keychain file. They first clear the process copy with
 * forgetCachedIdentifier or resetSharedState; without that, getUUID would return the cached value
 * and never read the planted item.
 */
#include "core/util/KeyChainStore.h"
#include "core/util/UUID.h"
#include "core/util/UserData.h"
#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"
#include "support/AppTestEnvironment.h"
#include "support/ConsoleText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace {

class IdentityTest : public AppTestEnvironment {};

// 8-4-4-4-12 upper-case hexadecimal digits of a random (version 4, variant 1) UUID.
bool looksLikeUUID(const std::string& s) {
    // 32 hex digits plus 4 dashes make 36 characters.
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Dashes at 8, 13, 18 and 23 split the text 8-4-4-4-12; lower-case digits are rejected.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = s[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    // Index 14 is the version digit. Index 19 carries the variant, whose top two bits 10 allow
    // only 8, 9, A or B.
    return s[14] == '4' && std::string("89AB").find(s[19]) != std::string::npos;
}

TEST_F(IdentityTest, KeyChainStoreKeepsObjectsUnderTheItemName) {
    // The item name fills both service and account of the query.
    rt::Json query = KeyChainStore::getKeychainQuery("svc");
    EXPECT_EQ(query["service"], "svc");
    EXPECT_EQ(query["account"], "svc");
    EXPECT_EQ(query["accessible"], "afterFirstUnlock");

    rt::Json value = {{"token", "abc"}, {"n", 3}};
    EXPECT_TRUE(KeyChainStore::save("svc", value));
    EXPECT_EQ(KeyChainStore::load("svc"), value);
    EXPECT_TRUE(KeyChainStore::save("svc", "replaced"));
    EXPECT_EQ(KeyChainStore::load("svc"), "replaced");
    EXPECT_FALSE(KeyChainStore::load("other").has_value());

    // Raw bytes written beside the archive layer must make load report nothing rather than the
    // value saved before.
    store::Keychain::save("svc", "not an archive");
    EXPECT_FALSE(KeyChainStore::load("svc").has_value()) << "unreadable data counts as missing";
}

TEST_F(IdentityTest, FirstCallMakesAnIdentifierThatIsKeptAndComesBackAfterTheAppDataIsGone) {
    std::string id = UUID::getUUID();
    EXPECT_TRUE(looksLikeUUID(id)) << id;
    EXPECT_EQ(UUID::getUUID(), id);
    EXPECT_EQ(KeyChainStore::load(UUID::kKeychainItem), id);

    // Removing and installing the application again: its data folder goes, the process starts afresh.
    std::filesystem::remove_all(store::AppFolders::appDataDir());
    // Only in-process state is dropped, so the same identifier must come back from the keychain
    // item, which outlives the deleted data folder.
    resetSharedState();
    EXPECT_EQ(UUID::getUUID(), id);
}

TEST_F(IdentityTest, EightConcurrentFirstCallsAgreeOnOneIdentifier) {
    for (int round = 0; round < 5; ++round) {
        // Both the stored item and the cached copy go, so every round is a true first call raced
        // by eight threads.
        store::Keychain::remove(UUID::kKeychainItem);
        UUID::forgetCachedIdentifier();
        std::vector<std::string> seen(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] { seen[t] = UUID::getUUID(); });
        for (auto& th : threads)
            th.join();
        // One distinct value across all eight results means no thread made its own identifier; the
        // saved item must be that value too.
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
        EXPECT_EQ(KeyChainStore::load(UUID::kKeychainItem), seen[0]);
    }
}

TEST_F(IdentityTest, RefusingKeychainStillGivesOneIdentifierForTheRun) {
    // With every keychain write refused, the identifier lives only in the process cache, which
    // still answers the second call alike.
    store::Keychain::setRefusesWrites(true);
    std::string id = UUID::getUUID();
    EXPECT_TRUE(looksLikeUUID(id));
    EXPECT_EQ(UUID::getUUID(), id);
    EXPECT_FALSE(KeyChainStore::load(UUID::kKeychainItem).has_value());
}

TEST_F(IdentityTest, EmptyOrUnreadableItemIsReplaced) {
    // Covers both a well-archived empty string, which decodes but is no identifier, and bytes that
    // do not decode at all.
    for (bool archived : {true, false}) {
        UUID::forgetCachedIdentifier();
        if (archived)
            KeyChainStore::save(UUID::kKeychainItem, "");
        else
            store::Keychain::save(UUID::kKeychainItem, "\x01garbage");
        std::string id = UUID::getUUID();
        EXPECT_TRUE(looksLikeUUID(id));
        EXPECT_EQ(KeyChainStore::load(UUID::kKeychainItem), id);
    }
}

// An item that does not read, whether its bytes or its archive, is said in one console line before the new
// identifier takes its place.
TEST_F(IdentityTest, AnUnreadableItemIsSaidBeforeANewIdentifierIsMade) {
    // The logging switch is saved here and restored at the end, so the test leaves the global log
    // state as it found it.
    const bool wasLogging = rt::logEnabled();
    rt::setLogEnabled(true);
    const std::string item = UUID::kKeychainItem;
    const std::vector<std::pair<const char*, rt::Json>> items = {
        {"not hexadecimal", "zz"},
        {"an odd number of digits", "414"},
        {"not a text", 5},
        {"hexadecimal, not an archive", "41424344"},
    };
    for (const auto& [label, stored] : items) {
        SCOPED_TRACE(label);
        UUID::forgetCachedIdentifier();
        // The keychain file is written directly as JSON, so an item can hold a non-text value or
        // an odd count of digits that store::Keychain would not write.
        std::filesystem::create_directories(store::AppFolders::keychainFile().parent_path());
        std::ofstream(store::AppFolders::keychainFile(), std::ios::trunc)
            << rt::dumpJson(rt::Json{{"items", {{item, stored}}}});
        ::testing::internal::CaptureStderr();
        const std::string id = UUID::getUUID();
        const std::string console = ::testing::internal::GetCapturedStderr();
        // Exactly one matching line: the failure is reported once, not per attempt.
        EXPECT_EQ(linesWith(console, "Unarchive of " + item + " failed").size(), 1u) << console;
        EXPECT_TRUE(looksLikeUUID(id)) << id;
        EXPECT_EQ(KeyChainStore::load(item), id) << "the new identifier is kept";
    }
    rt::setLogEnabled(wasLogging);
}

TEST_F(IdentityTest, UserDataKeepsUserIdAsStoredAndTheLocation) {
    // Before anything is set, the id is absent and longitude reads as 0.
    EXPECT_FALSE(UserData::user_id().has_value());
    EXPECT_EQ(UserData::longitude(), 0.0f);

    UserData::setUser_id(12345);
    UserData::setLongitude(121.4737f);
    UserData::setLatitude(31.2304f);
    // Reloading from the file proves the values were written out, not only held in memory.
    store::UserDefaults::standard().reload(); // from the file
    ASSERT_TRUE(UserData::user_id().has_value());
    // An integer id must stay an integer, not come back as text or a double.
    EXPECT_TRUE(UserData::user_id()->is_number_integer());
    EXPECT_EQ(*UserData::user_id(), 12345);
    EXPECT_EQ(UserData::longitude(), 121.4737f);
    EXPECT_EQ(UserData::latitude(), 31.2304f);

    UserData::setUser_id("u-77");
    EXPECT_EQ(UserData::user_id(), rt::Json("u-77"));
    // Setting null removes the id rather than storing a null.
    UserData::setUser_id(nullptr);
    EXPECT_FALSE(UserData::user_id().has_value());
}

} // namespace
