/*
 * Tests OrvRequestService::requestWithCommand against a loopback TestAppServer: the parameters it
 * posts, how replies and failures reach the two callbacks, and how time-outs, cancels, large or
 * deep replies and screens that are gone are handled. Each test sets the server's answer for a
 * command, sends through the fixture's send() or calls the service directly, and runs the main
 * loop until a callback has run. Outcome records every callback and counts any that ran off the
 * main thread. SetUp starts the server and installs its settings before any request. TearDown
 * stops the server and drains running transfers before the settings are reset, so no transfer
 * outlives its case.
 */
#include "core/net/OrvRequestService.h"
#include "core/net/OrvServerSettings.h"
#include "core/util/UUID.h"
#include "core/util/UserData.h"
#include "platform/device/Device.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Limits.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"

#include "browse/ParseGate.h"
#include "support/AppTestEnvironment.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Everything one request's callbacks did.
struct Outcome {
    // Replies handed to the success callback, in the order they arrived.
    std::vector<rt::Json> replies;
    std::vector<OrvRequestError> failures;
    // Callbacks that ran off the main thread; every test expects this to stay zero.
    int offMain = 0;

    // The lambdas capture this, so the Outcome must outlive the request; the tests drain the loop
    // before it goes out of scope.
    OrvRequestService::Success success() {
        return [this](const rt::Json& reply) {
            offMain += !rt::isMainThread();
            replies.push_back(reply);
        };
    }
    OrvRequestService::Faild faild() {
        return [this](const OrvRequestError& error) {
            offMain += !rt::isMainThread();
            failures.push_back(error);
        };
    }
    // Total callbacks of both kinds; tests check the request ended exactly once by expecting 1.
    size_t calls() const { return replies.size() + failures.size(); }
};

class OrvRequestServiceTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        std::string error;
        // Port 0 lets the server take any free port; the case stops here, with the reason, if it
        // can't start.
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
    }
    void TearDown() override {
        server.stop();
        // Every transfer of this case winds down before the loop is reset for the next one.
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        // After the transfers end, this runs what their endings posted to the main queue.
        loop.runUntilIdle();
        // Reset only after the posted work has run, so the next case starts from the default
        // settings.
        OrvServerSettings::reset();
        AppTestEnvironment::TearDown();
    }

    // Sends a command and runs the loop until one of its callbacks has run.
    Outcome send(const std::string& cmd, const rt::Json& params = nullptr) {
        // The loop is drained before returning, since the callbacks hold a pointer to this local.
        Outcome out;
        OrvRequestService::requestWithCommand(cmd, params, out.success(), out.faild());
        // Waits up to 10 seconds; on time-out the command is reported but the empty Outcome is
        // still returned.
        EXPECT_TRUE(loop.runUntil([&] { return out.calls() > 0; }, 10.0)) << cmd;
        // Draining after the first callback lets a second, unexpected callback show up in calls().
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; });
        loop.runUntilIdle();
        return out;
    }

    TestAppServer server;
};

TEST_F(OrvRequestServiceTest, SendsTheEnvelopeWithTheEightCommonParametersAndTheirTypes) {
    server.setReply("get_text", {{"code", 0}, {"data", {{"text", "中文"}}}});
    clock->set(1700000000.9); // "time" is cut, not rounded

    Outcome out = send("get_text");
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_TRUE(out.failures.empty());
    EXPECT_EQ(out.offMain, 0);
    EXPECT_EQ(out.replies[0]["data"]["text"], "中文");

    auto seen = server.lastRequest("get_text");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->path, "/app");
    rt::Json p = seen->params;
    ASSERT_TRUE(p.is_object());
    // With no caller parameters exactly eight keys go out: time, version, device_id, platform,
    // network, package, channel and user_id.
    EXPECT_EQ(p.size(), 8u) << p.dump();
    EXPECT_TRUE(p["time"].is_number_integer());
    EXPECT_EQ(p["time"], 1700000000);
    EXPECT_EQ(p["version"], "1.2.0");
    EXPECT_EQ(p["device_id"], UUID::getUUID());
    // 36 characters is the hyphenated text form of a UUID.
    EXPECT_EQ(p["device_id"].get<std::string>().size(), 36u);
    EXPECT_EQ(p["platform"], "1");
    EXPECT_TRUE(p["network"].is_number_integer());
    EXPECT_EQ(p["network"], 4); // Wi-Fi
    EXPECT_EQ(p["package"], "com.plov.ombratv");
    EXPECT_EQ(p["channel"], "AppStore");
    EXPECT_TRUE(p["user_id"].is_number_integer());
    EXPECT_EQ(p["user_id"], 0);

    // The in-house build and a device without a network.
    device::BundleInfo inHouse;
    inHouse.identifier = "com.plov.marlo";
    // With no short version, the build number "57" is sent as version, as checked below.
    inHouse.shortVersion = std::nullopt;
    inHouse.version = "57";
    device::Device::setBundle(inHouse);
    device::Device::setNetworkKind(device::NetworkKind::None);
    send("get_text");
    p = server.lastRequest("get_text")->params;
    // The channel follows the bundle: "AppStore" for the store identifier above, "company" for
    // this one.
    EXPECT_EQ(p["channel"], "company");
    EXPECT_EQ(p["package"], "com.plov.marlo");
    EXPECT_EQ(p["version"], "57"); // the build when there is no short version
    // NetworkKind::None goes out as 0, against 4 for Wi-Fi.
    EXPECT_EQ(p["network"], 0);
}

TEST_F(OrvRequestServiceTest, CommonValuesReplaceTheCallersAndTheRestArriveIntact) {
    server.setReply("channel_list", rt::Json::object());
    // Four keys clash with common ones and must be overwritten; the other four, including text
    // with URL-special and non-ASCII characters and a fraction, must arrive unchanged.
    rt::Json params = {{"time", "yesterday"},
                       {"version", 9},
                       {"channel", "mine"},
                       {"user_id", 77},
                       {"cat_id", "0"},
                       {"page", 2},
                       {"text", "a/b+c d%é#\"{}\n中"},
                       {"ratio", 0.25}};
    send("channel_list", params);
    auto seen = server.lastRequest("channel_list");
    ASSERT_TRUE(seen);
    rt::Json p = seen->params;
    // 12 = 8 common keys + 4 caller-only ones; the four clashing keys count once.
    EXPECT_EQ(p.size(), 12u) << p.dump();
    // The caller's string "yesterday" is replaced by the integer time.
    EXPECT_EQ(p["time"], 1700000000);
    EXPECT_EQ(p["version"], "1.2.0");
    EXPECT_EQ(p["channel"], "AppStore");
    EXPECT_EQ(p["user_id"], 0);
    EXPECT_EQ(p["cat_id"], "0");
    EXPECT_EQ(p["page"], 2);
    EXPECT_EQ(p["text"], "a/b+c d%é#\"{}\n中");
    EXPECT_EQ(p["ratio"], 0.25);
}

TEST_F(OrvRequestServiceTest, UserIdIsZeroBeforeTheClientReportAndAsStoredAfter) {
    server.setReply("post_user_client", {{"code", 0}, {"data", {{"user_id", "10086"}}}});
    server.setReply("index", {{"code", 0}});

    Outcome report = send("post_user_client");
    EXPECT_EQ(server.lastRequest("post_user_client")->params["user_id"], 0);
    ASSERT_EQ(report.replies.size(), 1u);
    // The server's string "10086" is stored as it came, so the next request sends a string, not a
    // number.
    UserData::setUser_id(report.replies[0]["data"]["user_id"]);

    send("index");
    rt::Json sent = server.lastRequest("index")->params["user_id"];
    // user_id keeps the JSON type it was stored with.
    EXPECT_TRUE(sent.is_string());
    EXPECT_EQ(sent, "10086");

    // A number stays a number.
    UserData::setUser_id(rt::Json(42));
    send("index");
    sent = server.lastRequest("index")->params["user_id"];
    EXPECT_TRUE(sent.is_number_integer());
    EXPECT_EQ(sent, 42);
}

TEST_F(OrvRequestServiceTest, AnyJsonValueReachesSuccess) {
    // Each pair is a reply body and the value success must receive; a nonzero code is still a
    // success at this layer.
    const std::pair<std::string, rt::Json> cases[] = {
        {"{}", rt::Json::object()},
        {"42", rt::Json(42)},
        {"[1,\"a\"]", rt::Json::array({1, "a"})},
        {"{\"code\":3,\"msg\":\"失败%7B\"}", rt::Json{{"code", 3}, {"msg", "失败%7B"}}},
    };
    for (const auto& [text, value] : cases) {
        server.setReplyText("index", text);
        Outcome out = send("index");
        ASSERT_EQ(out.replies.size(), 1u) << text;
        EXPECT_TRUE(out.failures.empty());
        EXPECT_EQ(out.replies[0], value);
    }
}

TEST_F(OrvRequestServiceTest, FailuresAndUnreadableRepliesReachFaildOnce) {
    // The key the good body of the status-500 case is enciphered with.
    const std::string key = "k3wz7qpa";
    struct Case {
        std::string name;
        TestAppServer::Answer answer;
        OrvRequestError::Kind kind;
    };
    using A = TestAppServer::Answer;
    // Each case names the server's answer and the expected kind: a non-2xx status gives Status
    // even with a good body; a failure of UTF-8, deciphering or JSON parsing gives Unreadable; a
    // closed connection or a Content-Length of 50 with only 5 bytes sent gives Transport.
    const Case cases[] = {
        {"status 500 with a good body",
         {A::Kind::Status, TestAppServer::encipherReply("{}", key), 500},
         OrvRequestError::Kind::Status},
        {"status 404", {A::Kind::Status, "", 404}, OrvRequestError::Kind::Status},
        {"body not UTF-8", {A::Kind::Body, "\xff\xfe$$"}, OrvRequestError::Kind::Unreadable},
        {"body does not decipher", {A::Kind::Body, "not a cipher text"}, OrvRequestError::Kind::Unreadable},
        {"empty body", {A::Kind::Body, ""}, OrvRequestError::Kind::Unreadable},
        {"deciphers to bytes that are not UTF-8",
         {A::Kind::Reply, "{\"a\":\"\xC3\"}"},
         OrvRequestError::Kind::Unreadable},
        {"deciphers to text that is not JSON", {A::Kind::Reply, "code=0"}, OrvRequestError::Kind::Unreadable},
        {"deciphers to the empty text", {A::Kind::Reply, ""}, OrvRequestError::Kind::Unreadable},
        {"connection closed", {A::Kind::Close, ""}, OrvRequestError::Kind::Transport},
        {"broken framing",
         {A::Kind::Wire, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort"},
         OrvRequestError::Kind::Transport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("index", c.answer);
        Outcome out = send("index");
        EXPECT_TRUE(out.replies.empty());
        ASSERT_EQ(out.failures.size(), 1u);
        EXPECT_EQ(out.failures[0].kind, c.kind);
        EXPECT_FALSE(out.failures[0].cancelled());
        // Every failure carries a non-empty text.
        EXPECT_FALSE(out.failures[0].text.empty());
        EXPECT_EQ(out.offMain, 0);
    }
    // The server host is down altogether.
    OrvServerSettings down = server.settings();
    server.stop();
    OrvServerSettings::install(down);
    Outcome out = send("index");
    ASSERT_EQ(out.failures.size(), 1u);
    // A refused connection is reported as Transport.
    EXPECT_EQ(out.failures[0].kind, OrvRequestError::Kind::Transport);
}

// Text `depth` arrays deep around a number.
std::string nestedArrays(int depth) {
    // nestedArrays(2) gives "[[0]]": depth counts the brackets only.
    return std::string(size_t(depth), '[') + "0" + std::string(size_t(depth), ']');
}

// A reply whose enciphered body on the wire is a little over `wireBytes` long (the escapes of "+" and "/" add a
// few per cent): a programme list of that size.
std::string replyOfWireSize(size_t wireBytes) {
    // Base64 makes four characters of three bytes, and the cipher pads to eight.
    const size_t plain = wireBytes / 4 * 3 - 64;
    std::string text = "{\"code\":0,\"data\":[";
    // Entries are added while more than 40 bytes of room remain, leaving space for the closing
    // "0]", padding and brace.
    while (text.size() + 40 < plain)
        text += "{\"pg_id\":1234567,\"pg_name\":\"新闻\"},";
    text += "0]";
    // Pads with spaces so the result, with its closing brace, is exactly `plain` bytes; sizes
    // count UTF-8 bytes.
    text.append(plain - text.size() - 1, ' ');
    return text + "}";
}

TEST_F(OrvRequestServiceTest, RepliesTooLargeOrTooDeepFailAndTheLargestAndDeepestAdmittedArrive) {
    const std::string key = "k3wz7qpa";
    const size_t limit = CoreLimits::kMaxReplyBytes;
    struct Case {
        std::string name;
        std::string plain;
        bool arrives;
        OrvRequestError::Kind kind;
        std::string says;
    };
    // "512 deep" is the outer object plus 511 arrays; "600 deep" is two objects plus 598 arrays.
    // The first must arrive and the second fail with a text naming rt::kMaxJsonDepthLevels. The
    // size cases sit at 95% and 103% of kMaxReplyBytes; the oversized one fails as Transport, with
    // byteBoundText(limit) in its text.
    const Case cases[] = {
        {"512 deep", "{\"code\":0,\"x\":" + nestedArrays(511) + "}", true, {}, {}},
        {"600 deep", "{\"code\":0,\"data\":{\"banner\":[],\"x\":" + nestedArrays(598) + "}}", false,
         OrvRequestError::Kind::Unreadable, std::to_string(rt::kMaxJsonDepthLevels) + " levels"},
        {"50,000 deep", nestedArrays(50000), false, OrvRequestError::Kind::Unreadable,
         std::to_string(rt::kMaxJsonDepthLevels) + " levels"},
        {"under the size bound", replyOfWireSize(limit / 100 * 95), true, {}, {}},
        {"over the size bound", replyOfWireSize(limit / 100 * 103), false, OrvRequestError::Kind::Transport,
         rt::byteBoundText(limit)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wire = TestAppServer::encipherReply(c.plain, key);
        // Only the size cases exceed 1 MiB of plain text (nestedArrays(50000) is 100001 bytes).
        // replyOfWireSize only aims near its size, so this checks the wire really falls on the
        // named side.
        if (c.plain.size() > 1024 * 1024) { // the size cases: the wire is on the side of the bound they name
            ASSERT_EQ(wire.size() <= limit, c.arrives) << wire.size();
        }
        server.setAnswer("index", {TestAppServer::Answer::Kind::Body, wire});
        Outcome out = send("index");
        // Exactly one callback, whichever way the case ends.
        ASSERT_EQ(out.calls(), 1u);
        EXPECT_EQ(out.offMain, 0);
        if (c.arrives) {
            ASSERT_EQ(out.replies.size(), 1u);
            EXPECT_EQ(out.replies[0]["code"], 0);
            continue;
        }
        ASSERT_EQ(out.failures.size(), 1u);
        EXPECT_EQ(out.failures[0].kind, c.kind);
        EXPECT_NE(out.failures[0].text.find(c.says), std::string::npos) << out.failures[0].text;
    }
}

TEST_F(OrvRequestServiceTest, AHeldReplyFailsAtTheTimeOut) {
    // A 5-second time-out, as the advances below show: nothing at 4.9 s, TimedOut at 5.1 s.
    server.installSettings(5);
    server.hold("index");
    Outcome out;
    OrvRequestService::requestWithCommand("index", nullptr, out.success(), out.faild());
    // Waits until the server holds the request, so the time-out runs from a request that has
    // reached it.
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }));
    loop.advance(4.9);
    EXPECT_EQ(out.calls(), 0u);
    loop.advance(0.2);
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].kind, OrvRequestError::Kind::TimedOut);
    EXPECT_FALSE(out.failures[0].cancelled());
    EXPECT_EQ(out.offMain, 0);

    // Its late reply reaches nobody.
    server.setReply("index", {{"code", 0}});
    // release returns how many held requests it let go.
    EXPECT_EQ(server.release("index"), 1u);
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; });
    loop.runUntilIdle();
    // Still one call: the late reply is dropped.
    EXPECT_EQ(out.calls(), 1u);
}

TEST_F(OrvRequestServiceTest, CancelGivesExactlyOneCancelledFaildOnMain) {
    server.setReply("channel_detail", {{"code", 0}});
    server.hold("channel_detail");
    Outcome out;
    auto task =
        OrvRequestService::requestWithCommand("channel_detail", {{"channel_id", 5}}, out.success(), out.faild());
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }));
    task->cancel();
    // A second cancel must not add a second failure.
    task->cancel();
    EXPECT_EQ(out.calls(), 0u); // not from inside cancel()
    loop.runUntilIdle();
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_TRUE(out.failures[0].cancelled());
    EXPECT_EQ(out.failures[0].kind, OrvRequestError::Kind::Cancelled);
    EXPECT_TRUE(out.replies.empty());
    EXPECT_EQ(out.offMain, 0);

    server.release("channel_detail");
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; });
    // Advancing well past any time-out shows that no TimedOut failure follows the cancel.
    loop.advance(30);
    EXPECT_EQ(out.calls(), 1u);
}

TEST_F(OrvRequestServiceTest, ALargeReplyIsReadOffTheMainLoopAndACancelMeanwhileStillEndsIt) {
    // Large enough to take time to read (a small one is read at once, as it comes).
    rt::Json list = rt::Json::array();
    for (int i = 0; i < 20000; ++i)
        list.push_back(i);
    server.setReply("index", {{"code", 0}, {"data", {{"list", list}}}});
    // Every worker of the global queue waits at a gate, so a reply read off the main loop waits too. One read on
    // the main loop would be handed on as soon as its transfer ended.
    ParseGate gate;
    // The destructor releases the gate and waits up to 10 seconds for the queue even when an
    // ASSERT leaves the test early, so no blocked worker outlives the case.
    struct Opened {
        ParseGate& gate;
        ~Opened() {
            gate.release();
            rt::GlobalQueue::instance().waitIdle(10);
        }
    } opened{gate};
    // 256 tasks are posted so that the gate holds the queue's workers; isHolding below waits until
    // it does.
    for (int i = 0; i < 256; ++i)
        rt::postToGlobal([&gate] { gate.passIf(true); });
    ASSERT_TRUE(loop.runUntil([&] { return gate.isHolding(); }));
    Outcome out;
    auto task = OrvRequestService::requestWithCommand("index", nullptr, out.success(), out.faild());
    // isFinished: the transfer is over, yet the reply has not been handed on.
    ASSERT_TRUE(loop.runUntil([&] { return task->isFinished(); }));
    // The main loop goes on with other work while the reply waits to be read, and no callback runs.
    int ticks = 0;
    // tick reposts itself until it has run 100 times, showing the main loop keeps turning while
    // the read waits.
    std::function<void()> tick = [&] {
        if (++ticks < 100)
            rt::postToMain(tick);
    };
    rt::postToMain(tick);
    EXPECT_TRUE(loop.runUntil([&] { return ticks == 100; }));
    loop.runUntil([&] { return out.calls() > 0; }, 0.5);
    EXPECT_EQ(out.calls(), 0u) << "the reply was read on the main loop";
    // A cancel after the transfer but before the read still ends the request with one cancelled
    // failure, even once the gate opens.
    task->cancel();
    gate.release();
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; });
    loop.runUntilIdle();
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_TRUE(out.failures[0].cancelled());
    EXPECT_TRUE(out.replies.empty());
    EXPECT_EQ(out.offMain, 0);

    // Without a cancel the same reply arrives, once; a screen may keep the very reply it is handed, uncopied.
    std::shared_ptr<const rt::Json> kept;
    const rt::Json* handed = nullptr;
    int calls = 0;
    OrvRequestService::requestWithCommand(
        "index", nullptr,
        [&](const rt::Json& reply) {
            ++calls;
            handed = &reply;
            // keep() on the very reference handed to success shares that object instead of copying
            // it, as the pointer comparison below shows.
            kept = OrvRequestService::keep(reply);
        },
        [&](const OrvRequestError&) { ++calls; });
    ASSERT_TRUE(loop.runUntil([&] { return calls > 0; }, 10));
    loop.runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.get(), handed);
    EXPECT_EQ((*kept)["data"]["list"].size(), 20000u);
    // Any other value is kept as a copy.
    const rt::Json other = {{"a", 1}};
    // keep() on any other value returns a copy at a new address.
    auto copy = OrvRequestService::keep(other);
    EXPECT_NE(copy.get(), &other);
    EXPECT_EQ(*copy, other);
}

TEST_F(OrvRequestServiceTest, RepliesAreHandedOnInTheOrderTheyCameHoweverLongEachTakesToRead) {
    // A large reply first, a small one right after it: the small one is read quicker but waits its turn.
    server.setReplyText("channel_list", replyOfWireSize(4 << 20));
    server.setReply("get_text", {{"code", 0}});
    server.hold("channel_list");
    server.hold("get_text");
    std::vector<std::string> order;
    auto large = OrvRequestService::requestWithCommand(
        "channel_list", nullptr, [&](const rt::Json&) { order.push_back("channel_list"); }, nullptr);
    OrvRequestService::requestWithCommand(
        "get_text", nullptr, [&](const rt::Json&) { order.push_back("get_text"); }, nullptr);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 2; }));
    server.release("channel_list");
    // The large transfer ends first; only then is the small one released, and it must still be
    // handed on second.
    ASSERT_TRUE(loop.runUntil([&] { return large->isFinished(); }, 10));
    server.release("get_text");
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == 2; }, 10));
    EXPECT_EQ(order, (std::vector<std::string>{"channel_list", "get_text"}));
}

TEST_F(OrvRequestServiceTest, ACallFromTheGlobalQueueCallsBackOnMain) {
    server.setReply("post_user_client", {{"code", 0}});
    // 503 makes the second request fail while the first succeeds.
    server.setStatus("get_text", 503);
    Outcome report, config;
    std::thread::id caller;
    // Both requests are made from a global-queue worker; their callbacks must still run on main.
    rt::postToGlobal([&] {
        caller = std::this_thread::get_id();
        OrvRequestService::requestWithCommand("post_user_client", nullptr, report.success(), report.faild());
        OrvRequestService::requestWithCommand("get_text", nullptr, config.success(), config.faild());
    });
    ASSERT_TRUE(loop.runUntil([&] { return report.calls() + config.calls() == 2; }, 10.0));
    // Confirms the requests really came from another thread.
    EXPECT_NE(caller, std::this_thread::get_id());
    EXPECT_EQ(report.replies.size(), 1u);
    EXPECT_EQ(config.failures.size(), 1u);
    EXPECT_EQ(report.offMain + config.offMain, 0);
}

// A screen as screens hold their requests: weak callbacks, and a cancel when it goes away.
class FakeScreen : public std::enable_shared_from_this<FakeScreen> {
public:
    // calls points at the test's counter, which outlives every screen.
    explicit FakeScreen(int* calls, bool cancelOnExit) : calls_(calls), cancelOnExit_(cancelOnExit) {}
    // With cancelOnExit the request is cancelled on destruction; otherwise only the weak callbacks
    // keep calls from being counted.
    ~FakeScreen() {
        if (cancelOnExit_ && task_)
            task_->cancel();
    }
    void load() {
        int* calls = calls_;
        // weak_from_this needs the screen to be owned by a shared_ptr, hence make_shared in the
        // test; once the screen is gone the wrapped lambdas must not run.
        task_ = OrvRequestService::requestWithCommand(
            "index", nullptr, rt::weakCallback(weak_from_this(), [calls](auto, const rt::Json&) { ++*calls; }),
            rt::weakCallback(weak_from_this(), [calls](auto, const OrvRequestError&) { ++*calls; }));
    }

private:
    int* calls_;
    bool cancelOnExit_;
    std::shared_ptr<net::HttpTask> task_;
};

TEST_F(OrvRequestServiceTest, NoCallbackReachesAScreenThatIsGone) {
    server.setReply("index", {{"code", 0}});
    server.hold("index");
    int calls = 0;
    // false: the reply arrives after the screen is gone; true: the cancel's failure arrives after
    // it is gone. Neither may count.
    for (bool cancelOnExit : {false, true}) {
        auto screen = std::make_shared<FakeScreen>(&calls, cancelOnExit);
        screen->load();
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }));
        screen.reset();
        // Releasing and then holding again keeps the next round's request held too.
        server.release("index");
        server.hold("index");
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; });
        loop.runUntilIdle();
    }
    EXPECT_EQ(calls, 0);

    // The same screen alive gets its reply.
    server.release("index");
    auto screen = std::make_shared<FakeScreen>(&calls, true);
    screen->load();
    ASSERT_TRUE(loop.runUntil([&] { return calls == 1; }));
}

} // namespace
