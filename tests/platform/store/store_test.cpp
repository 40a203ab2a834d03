/*
 * Exercises the on-disk store against a fresh temporary root per test: AppFolders resolves every
 * folder under that root, and the store's parts (AtomicFile, UserDefaults, KeyedArchive,
 * CacheFiles, Keychain, PhotoAlbum) write beneath it. Tests check whole-file replacement with no
 * leftover temporaries, typed and lenient reads, corrupt, oversized or too-deep files reading as
 * missing, names kept inside their folder, owner-only permissions and correct results under
 * concurrent threads. The fixture points AppFolders at the root before reloading the shared
 * defaults, and reloads again before clearing the root, so defaults, root and keychain refusal
 * never carry from one test to the next.
 */
#include "platform/rt/Limits.h"
#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/CacheFiles.h"
#include "platform/store/Keychain.h"
#include "platform/store/KeyedArchive.h"
#include "platform/store/PhotoAlbum.h"
#include "platform/store/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs a writable buffer ending in six X's and replaces them in place with a
        // unique name; tmpl.data() gives that mutable buffer, and a null return means no folder
        // was made, so the assertion stops SetUp there.
        std::string tmpl = (fs::temp_directory_path() / "ombra-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // mkdtemp edited tmpl in place, so it now holds the path of the folder that was actually
        // created.
        root = tmpl;
        store::AppFolders::setRoot(root);
        store::UserDefaults::standard().reload();
        // Keychain refusal is process-wide, so it is switched off here in case an earlier test
        // left it on and later saves would fail.
        store::Keychain::setRefusesWrites(false);
    }
    void TearDown() override {
        // Reloading while this test's root is still set makes the shared defaults re-read this
        // test's file instead of keeping what the test put in memory.
        store::UserDefaults::standard().reload();
        store::AppFolders::setRoot(std::nullopt);
        fs::remove_all(root);
    }
    static void writeRaw(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // Writes the bytes verbatim, bypassing AtomicFile, so tests can plant corrupt, oversized
        // or foreign files; the temporary stream flushes and closes at the end of the statement.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Lists only the direct entries of dir, which tests use to prove no temporary file remains
    // beside a target; directory_iterator throws if dir does not exist.
    static std::vector<fs::path> filesIn(const fs::path& dir) {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir))
            out.push_back(e.path());
        return out;
    }
    fs::path root;
};

TEST_F(StoreTest, FoldersLiveUnderTheRootWithTheKeychainAndAlbumOutsideTheAppData) {
    auto data = store::AppFolders::appDataDir();
    EXPECT_EQ(data.parent_path(), root);
    for (auto dir :
         {store::AppFolders::documentsDir(), store::AppFolders::cachesDir(), store::AppFolders::preferencesDir()})
        EXPECT_EQ(dir.string().rfind(data.string() + "/", 0), 0u) << dir;
    for (auto path : {store::AppFolders::keychainFile(), store::AppFolders::photoAlbumDir()}) {
        EXPECT_EQ(path.string().rfind(root.string() + "/", 0), 0u) << path;
        // Keeping these outside app data is what lets the keychain test delete app data and still
        // load its item.
        EXPECT_NE(path.string().rfind(data.string() + "/", 0), 0u) << path << " must not be inside the app data";
    }
}

TEST_F(StoreTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles) {
    auto path = root / "sub" / "file.bin";
    // The explicit length of 11 keeps the embedded NUL byte; without it the literal would end
    // after "first".
    ASSERT_TRUE(store::AtomicFile::write(path, std::string("first\0bytes", 11)));
    ASSERT_TRUE(store::AtomicFile::write(path, "second"));
    EXPECT_EQ(store::AtomicFile::read(path), "second");
    // Exactly one entry after two writes: the target itself, with no temporary left by either
    // write.
    EXPECT_EQ(filesIn(root / "sub").size(), 1u);
    EXPECT_FALSE(store::AtomicFile::read(root / "missing").has_value());
    // Reading a directory gives no value rather than any content.
    EXPECT_FALSE(store::AtomicFile::read(root).has_value()) << "a folder is not a file";

    // The target's folder path runs through a regular file: the write fails and the old file stays.
    writeRaw(root / "blocker", "x");
    // Creating the folder blocker/ fails because blocker is a regular file, so the write reports
    // failure.
    EXPECT_FALSE(store::AtomicFile::write(root / "blocker" / "f", "y"));
    EXPECT_EQ(store::AtomicFile::read(root / "blocker"), "x");
}

TEST_F(StoreTest, UserDefaultsKeepTypedValuesAcrossReloads) {
    auto& d = store::UserDefaults::standard();
    // Non-ASCII UTF-8 text must round-trip unchanged.
    ASSERT_TRUE(d.setString("name", "节目"));
    ASSERT_TRUE(d.setInteger("count", 42));
    ASSERT_TRUE(d.setReal("lat", 31.25));
    ASSERT_TRUE(d.setBoolean("seen", true));
    ASSERT_TRUE(d.setObject("doc", rt::Json{{"a", {1, 2}}}));
    d.reload(); // read back from the file, not memory
    EXPECT_EQ(d.string("name"), "节目");
    EXPECT_EQ(d.integer("count"), 42);
    EXPECT_DOUBLE_EQ(d.real("lat"), 31.25);
    EXPECT_TRUE(d.boolean("seen"));
    EXPECT_EQ(d.object("doc"), (rt::Json{{"a", {1, 2}}}));
    EXPECT_FALSE(d.has("missing"));
    // A missing key reads as 0 from integer(), while has() tells it apart from a stored 0.
    EXPECT_EQ(d.integer("missing"), 0);
    ASSERT_TRUE(d.remove("count"));
    d.reload();
    EXPECT_FALSE(d.has("count"));

    // file() is the path the defaults are kept in; every group and other bit must be clear.
    auto mode = fs::status(d.file()).permissions();
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(StoreTest, UserDefaultsReadAcrossKindsLeniently) {
    struct Case {
        rt::Json stored;
        int64_t integer;
        double real;
        bool boolean;
        std::optional<std::string> text;
    };
    // Each case is the stored JSON, then the expected integer, real, boolean and string reads. For
    // example "2.5" reads as integer 2 and real 2.5, "abc" as 0 and false yet text "abc", and JSON
    // true as 1 and true but as no string at all.
    const Case cases[] = {
        {"12", 12, 12.0, true, "12"},       {"2.5", 2, 2.5, true, "2.5"},  {"YES", 1, 1.0, true, "YES"},
        {"false", 0, 0.0, false, "false"},  {"abc", 0, 0.0, false, "abc"}, {7, 7, 7.0, true, "7"},
        {true, 1, 1.0, true, std::nullopt},
    };
    auto& d = store::UserDefaults::standard();
    for (const auto& c : cases) {
        // Labels any failure with the stored value, since all cases share one loop.
        SCOPED_TRACE(c.stored.dump());
        // setObject stores the raw JSON value, so every typed accessor has to convert from its
        // kind.
        d.setObject("k", c.stored);
        EXPECT_EQ(d.integer("k"), c.integer);
        EXPECT_DOUBLE_EQ(d.real("k"), c.real);
        EXPECT_EQ(d.boolean("k"), c.boolean);
        EXPECT_EQ(d.string("k"), c.text);
    }
}

TEST_F(StoreTest, UserDefaultsCorruptFileCountsAsEmptyAndIsRewrittenWhole) {
    auto& d = store::UserDefaults::standard();
    // A truncated object, a well-formed array where an object is expected, and two bytes that are
    // not UTF-8: each must read as no keys at all.
    for (std::string bad : {std::string("{\"a\": 1"), std::string("[1,2]"), std::string("\xff\xfe", 2)}) {
        writeRaw(d.file(), bad);
        d.reload();
        EXPECT_FALSE(d.has("a"));
        EXPECT_TRUE(d.setInteger("b", 5));
        // A second instance reading the same file shows the write replaced the corrupt bytes with
        // a whole valid file, not a patch on top of them.
        store::UserDefaults fresh(d.file());
        EXPECT_EQ(fresh.integer("b"), 5);
    }
}

TEST_F(StoreTest, UserDefaultsSurviveConcurrentWritersAndReaders) {
    auto& d = store::UserDefaults::standard();
    // Atomic because all eight threads may increment it at once.
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    // Eight threads, each owning key "t<t>", write 0 to 49 and read back after each write; a read
    // that differs from the thread's own last write counts as bad.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                d.setInteger("t" + std::to_string(t), i);
                int64_t seen = d.integer("t" + std::to_string(t));
                if (seen != i)
                    ++badReads;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(badReads.load(), 0);
    // A separate instance reads only the file, so every key must be 49 on disk, not just in the
    // shared instance's memory.
    store::UserDefaults fromDisk(d.file());
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(fromDisk.integer("t" + std::to_string(t)), 49);
    // Only defaults.json may remain in its folder after 400 writes.
    for (auto& f : filesIn(d.file().parent_path()))
        EXPECT_EQ(f.filename(), "defaults.json") << "temporary file left behind";
}

TEST_F(StoreTest, KeyedArchiveRoundTripsAndRejectsOtherBytes) {
    rt::Json dict = {{"code", 0}, {"data", {{"list", {1, "二", nullptr, 2.5}}}}};
    // The dictionary is archived under the key "dataSource", which unarchive must be given again.
    auto bytes = store::KeyedArchive::archive("dataSource", dict);
    EXPECT_EQ(store::KeyedArchive::unarchive(bytes, "dataSource"), dict);
    // The same bytes asked for under another key give nothing.
    EXPECT_FALSE(store::KeyedArchive::unarchive(bytes, "other").has_value());
    // Empty bytes, non-JSON text, a bare object naming the key, and the first half of a real
    // archive must all unarchive to nothing.
    for (std::string bad : {std::string(""), std::string("not json"), std::string("{\"dataSource\":{}}"),
                            bytes.substr(0, bytes.size() / 2)})
        EXPECT_FALSE(store::KeyedArchive::unarchive(bad, "dataSource").has_value()) << bad;
}

TEST_F(StoreTest, CacheFilesRoundTripAndCorruptOrMissingCountsAsMissing) {
    rt::Json dict = {{"code", 0}, {"msg", "成功"}};
    ASSERT_TRUE(store::CacheFiles::write("ombra_cache_01.do", dict));
    EXPECT_EQ(store::CacheFiles::read("ombra_cache_01.do"), dict);
    EXPECT_FALSE(store::CacheFiles::read("ombra_cache_02.do").has_value());

    // Overwrites the cache file behind CacheFiles' back so the read meets bytes that are not an
    // archive.
    writeRaw(store::AppFolders::cachesDir() / "ombra_cache_01.do", "garbage\x01\x02");
    EXPECT_FALSE(store::CacheFiles::read("ombra_cache_01.do").has_value());

    ASSERT_TRUE(store::CacheFiles::remove("ombra_cache_01.do"));
    // remove deletes the file itself, not only its contents.
    EXPECT_FALSE(fs::exists(store::AppFolders::cachesDir() / "ombra_cache_01.do"));
}

// A value `depth` levels deep ({"a":{"a":...[0]}}), built without copying.
rt::Json deepValue(int depth) {
    // Starts with one object; the loop adds an object per i from 2 to depth-1, and the array [0]
    // closes it. For depth 3 the loop runs once, giving {"a":{"a":[0]}}: two objects and an array.
    rt::Json root = rt::Json::object();
    // operator[] on a null value turns it into an object in place, so each step creates the next
    // level inside the tree instead of building and copying subtrees.
    rt::Json* at = &root;
    for (int i = 2; i < depth; ++i)
        at = &(*at)["a"];
    (*at)["a"] = rt::Json::array({0});
    return root;
}

TEST_F(StoreTest, CacheFilesKeepNoObjectDeeperThanJsonIsRead) {
    const fs::path file = store::AppFolders::cachesDir() / "ombra_cache_deep.do";
    // As deep as a reply may be: kept and read back whole.
    const rt::Json deepest = deepValue(rt::kMaxJsonDepthLevels);
    // Proves the helper builds exactly the limit's depth before testing at and past it.
    ASSERT_EQ(rt::jsonDepth(deepest), rt::kMaxJsonDepthLevels);
    ASSERT_TRUE(store::CacheFiles::write("ombra_cache_deep.do", deepest));
    EXPECT_EQ(store::CacheFiles::read("ombra_cache_deep.do"), deepest);

    // One level more is never written, and the file before it stays as it was.
    const auto kept = fs::file_size(file);
    EXPECT_FALSE(store::CacheFiles::write("ombra_cache_deep.do", deepValue(rt::kMaxJsonDepthLevels + 1)));
    EXPECT_EQ(fs::file_size(file), kept);

    // A file that holds one deeper (left by another program, or by hand) reads as missing, however deep.
    for (int depth : {rt::kMaxJsonDepthLevels + 1, 600, 60000}) {
        // archive accepts these values, so the too-deep archive is planted directly; the check
        // falls on the read side.
        writeRaw(file, store::KeyedArchive::archive("dataSource", deepValue(depth)));
        EXPECT_FALSE(store::CacheFiles::read("ombra_cache_deep.do").has_value()) << depth;
    }
}

TEST_F(StoreTest, CacheFilesLongerThanTheBoundReadAsMissingInOneLineAndNoneIsWritten) {
    const fs::path file = store::AppFolders::cachesDir() / "ombra_cache_long.do";
    const rt::Json kept = {{"code", 0}, {"data", {{"slide", rt::Json::array({1, 2})}}}};
    const std::string archive = store::KeyedArchive::archive("dataSource", kept);
    struct Case {
        const char* what;
        size_t size; // the archive padded with blanks to this many bytes
        bool reads;
    };
    // The three sizes straddle the bound: exactly at it reads, one byte over and three times over
    // read as missing.
    const Case cases[] = {
        {"as long as the bound", rt::kMaxCacheFileBytes, true},
        {"one byte longer", rt::kMaxCacheFileBytes + 1, false},
        {"three times longer", 3 * rt::kMaxCacheFileBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pads with trailing blanks up to c.size; the case at the bound still reads back kept, so
        // the trailing blanks are accepted by the read.
        writeRaw(file, archive + std::string(c.size - archive.size(), ' '));
        ASSERT_EQ(fs::file_size(file), c.size);
        // Logging is forced on only for this read and then put back, so the captured stderr holds
        // just what CacheFiles says.
        const bool wasOn = rt::logEnabled();
        rt::setLogEnabled(true);
        ::testing::internal::CaptureStderr();
        auto read = store::CacheFiles::read("ombra_cache_long.do");
        const std::string said = ::testing::internal::GetCapturedStderr();
        rt::setLogEnabled(wasOn);
        EXPECT_EQ(read.has_value(), c.reads);
        if (c.reads) {
            EXPECT_EQ(read, kept);
            EXPECT_EQ(said, "");
        } else {
            // A refused read must say exactly one line naming the file and the bound.
            EXPECT_EQ(said, "CacheFiles::read: " + file.string() +
                                " read as missing: the file is larger than a cache file may be (" +
                                rt::byteBoundText(rt::kMaxCacheFileBytes) + ")\n");
        }
    }
    // What would make a longer file is never written, and the file before it stays.
    ASSERT_TRUE(store::CacheFiles::write("ombra_cache_long.do", kept));
    // value_or("") lets a missing file compare as empty rather than fail the read.
    const std::string before = store::AtomicFile::read(file).value_or("");
    // A string of bound-many bytes alone already makes the archive longer than the bound, so this
    // write must be refused.
    EXPECT_FALSE(
        store::CacheFiles::write("ombra_cache_long.do", rt::Json{{"text", std::string(rt::kMaxCacheFileBytes, 'x')}}));
    EXPECT_EQ(store::AtomicFile::read(file), before);
}

TEST_F(StoreTest, CacheFileNamesCannotLeaveTheCachesFolder) {
    // Empty, ".", "..", a parent escape, a subfolder path and a name with an embedded NUL (the
    // length 3 keeps it): none may be read or written.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../escape", "a/b", std::string("a\0b", 3)}) {
        EXPECT_FALSE(store::CacheFiles::write(name, rt::Json::object())) << name;
        EXPECT_FALSE(store::CacheFiles::read(name).has_value()) << name;
    }
    // Caches sit in app data under Library/Caches, so "../escape" would have landed in
    // Library/escape.
    EXPECT_FALSE(fs::exists(store::AppFolders::appDataDir() / "Library" / "escape"));
}

TEST_F(StoreTest, KeychainIsOwnerOnlyOutlivesAppDataAndCanRefuse) {
    // Eight bytes starting with NUL and 0xff, so the value must be kept as bytes, not as a C
    // string.
    ASSERT_TRUE(store::Keychain::save("item", std::string("\x00\xffsecret", 8)));
    EXPECT_EQ(store::Keychain::load("item"), std::string("\x00\xffsecret", 8));
    auto file = store::AppFolders::keychainFile();
    auto perms = fs::status(file).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // Group and others get nothing, yet the owner can still read.
    EXPECT_EQ(perms & fs::perms::owner_read, fs::perms::owner_read);

    // Deleting all app data must not touch the keychain, which lives outside it.
    fs::remove_all(store::AppFolders::appDataDir());
    EXPECT_EQ(store::Keychain::load("item"), std::string("\x00\xffsecret", 8));

    // A refused save reports failure and leaves nothing behind, which the load checks after writes
    // are allowed again.
    store::Keychain::setRefusesWrites(true);
    EXPECT_FALSE(store::Keychain::save("other", "x"));
    store::Keychain::setRefusesWrites(false);
    EXPECT_FALSE(store::Keychain::load("other").has_value());

    ASSERT_TRUE(store::Keychain::remove("item"));
    EXPECT_FALSE(store::Keychain::load("item").has_value());

    // A broken keychain file loads as empty, and the next save replaces it whole.
    writeRaw(file, "{broken");
    EXPECT_FALSE(store::Keychain::load("item").has_value());
    EXPECT_TRUE(store::Keychain::save("item", "again"));
    EXPECT_EQ(store::Keychain::load("item"), "again");
}

TEST_F(StoreTest, KeychainKeepsEveryItemUnderConcurrentSaves) {
    std::vector<std::thread> threads;
    // Eight threads save ten distinct items each into the shared keychain; every one of the eighty
    // items must be present afterwards, so no save may drop another thread's item.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                store::Keychain::save("item" + std::to_string(t) + "-" + std::to_string(i), std::to_string(t * i));
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(store::Keychain::load("item" + std::to_string(t) + "-" + std::to_string(i)),
                      std::to_string(t * i));
}

TEST_F(StoreTest, PhotoAlbumSavesUnderFreshNames) {
    auto a = store::PhotoAlbum::save("png-bytes", "png");
    auto b = store::PhotoAlbum::save("png-bytes-2", "png");
    ASSERT_TRUE(a && b);
    // Two saves with the same extension get different names.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), store::AppFolders::photoAlbumDir());
    EXPECT_EQ(store::AtomicFile::read(*b), "png-bytes-2");
    // Empty bytes are refused, and so is an extension that carries a path.
    EXPECT_FALSE(store::PhotoAlbum::save("", "png").has_value());
    EXPECT_FALSE(store::PhotoAlbum::save("x", "../png").has_value());
}

} // namespace

// Permission bits of a path, without the file type.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    // 07777 keeps permission plus setuid, setgid and sticky bits; a failed stat gives 0, which no
    // expected mode equals.
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

TEST_F(StoreTest, EverythingTheStoreMakesIsTheUsersOwn) {
    // Every kind of file the store writes, in folders that do not exist yet, under a umask that would open them
    // to everyone.
    mode_t old = ::umask(0);
    // With umask 0 nothing masks the store's own modes, so any 0700 and 0600 seen below were set
    // by the store itself.
    ASSERT_TRUE(store::UserDefaults::standard().setString("k", "v"));
    ASSERT_TRUE(store::Keychain::save("device", "id"));
    ASSERT_TRUE(store::CacheFiles::write("list", rt::Json::object()));
    ASSERT_TRUE(store::PhotoAlbum::save(std::string("\x89PNG", 4), "png").has_value());
    // deep/er does not exist yet, so this write must create both folders.
    ASSERT_TRUE(store::AtomicFile::write(root / "deep" / "er" / "file", "x"));
    ::umask(old);

    size_t folders = 0, files = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            ++folders;
            EXPECT_EQ(modeOf(it->path()), 0700u) << it->path();
        } else {
            ++files;
            EXPECT_EQ(modeOf(it->path()), 0600u) << it->path();
        }
    }
    // Folders are counted as a floor, since each part may make several; files are exact, one per
    // write above.
    EXPECT_GE(folders, 8u);
    EXPECT_EQ(files, 5u);

    // Folders an older version left open are narrowed; a folder of someone else's choosing above them is not.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    for (auto dir : {store::AppFolders::appDataDir(), store::AppFolders::preferencesDir(),
                     store::AppFolders::keychainFile().parent_path()})
        fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // narrowExisting brings the app's own folders back to 0700 and must leave the root at 0750.
    store::AppFolders::narrowExisting();
    for (auto dir : {store::AppFolders::appDataDir(), store::AppFolders::preferencesDir(),
                     store::AppFolders::keychainFile().parent_path()})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;
    EXPECT_EQ(modeOf(root), 0750u);
}

TEST_F(StoreTest, AFolderIsWritableOnlyWhenAFileCanBeMadeInIt) {
    writeRaw(root / "a-file", "x");
    struct Case {
        fs::path dir;
        bool ok;
        const char* why;
    };
    std::vector<Case> cases = {
        {root / "new" / "nested", true, ""},
        {root / "a-file", false, "Not a directory"},
        {root / "a-file" / "below", false, "Not a directory"},
    };
    // sysfs takes no new file even from root.
    if (fs::is_directory("/sys/kernel"))
        cases.push_back({"/sys/kernel", false, nullptr});
    // Root can write whatever the mode bits say, so the locked-folder cases run only for other
    // users.
    if (::geteuid() != 0) {
        fs::create_directories(root / "locked");
        // 0500: the owner can list and enter the folder but not create in it.
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({root / "locked", false, "Permission denied"});
        cases.push_back({root / "locked" / "inside", false, "Permission denied"});
    }
    for (const auto& c : cases) {
        // The sentinel shows the reason is left alone on success and replaced on failure.
        std::string why = "untouched";
        EXPECT_EQ(store::AppFolders::ensureWritable(c.dir, &why), c.ok) << c.dir;
        if (c.ok) {
            EXPECT_EQ(why, "untouched") << c.dir;
            // A folder the call created is 0700, and its trial file has been removed again.
            EXPECT_EQ(modeOf(c.dir), 0700u) << c.dir;
            EXPECT_TRUE(fs::is_empty(c.dir)) << "the trial file is removed again: " << c.dir;
        } else if (c.why) {
            EXPECT_EQ(why, c.why) << c.dir;
        } else {
            // No fixed text is expected for the sysfs case; any non-empty reason other than the
            // sentinel will do.
            EXPECT_FALSE(why.empty() || why == "untouched") << c.dir;
        }
    }
    // Write permission is restored so TearDown's remove_all can delete the folder.
    if (fs::exists(root / "locked"))
        fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST_F(StoreTest, CachesCanLiveInAFolderOfTheirOwnUntilTheRootChanges) {
    auto own = root / "cache-home" / "ombratv";
    // The caches override applies only to cachesDir; everything else stays under the root.
    store::AppFolders::setCachesRoot(own);
    EXPECT_EQ(store::AppFolders::cachesDir(), own);
    ASSERT_TRUE(store::CacheFiles::write("list", rt::Json::array({1, 2})));
    EXPECT_TRUE(fs::exists(own / "list"));
    // Nothing goes to the default caches folder while the override is set.
    EXPECT_FALSE(fs::exists(store::AppFolders::appDataDir() / "Library" / "Caches" / "list"));
    EXPECT_EQ(store::CacheFiles::read("list"), rt::Json::array({1, 2}));

    // A test that sets a fresh root gets its caches inside that root again.
    store::AppFolders::setRoot(root / "other");
    // setRoot drops the caches override, so caches return to app/Library/Caches under the new
    // root.
    EXPECT_EQ(store::AppFolders::cachesDir(), root / "other" / "app" / "Library" / "Caches");
    // Points AppFolders back at this test's root for the rest of the test.
    store::AppFolders::setRoot(root);
}
