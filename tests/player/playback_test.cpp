/*
 * Tests how the player view handles its list of routes. start() gives the view a list of routes,
 * loop.advance moves time forward, and settle and the waitFor helpers let pending work finish, so
 * the time-outs can be crossed exactly. Each test checks which route is selected and played, which
 * routes cause a post_route_log request on the app server, and how many delayed calls the view
 * still has pending. Dead, unparseable, non-http(s), unverified-TLS and port-blocked routes move
 * the selection on and are reported. Stalls and ended items reopen the same route with no report.
 * Local-server routes go through TVPlayerSDK's playlist server, and the tests check that it starts
 * and stops.
 */
#include "../support/ConsoleText.h"
#include "../support/TlsFileServer.h"
#include "PlayerViewFixture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "TVPlayerSDK/TVPlayerSDK.h"
#include "platform/device/Device.h"
#include "platform/net/HttpRequest.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "player/OrvActivityImage.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerNavLayer.h"

namespace {

using State = OrvPlayerView::State;

// Draws a view to renders/<name>.png under the build folder, for a person to look at.
void renderToFile(ui::View& view, const std::string& name) {
    // getenv returns null when the variable is unset, and the path then falls back to the current
    // directory.
    const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
    // For example, name "player_failed" becomes <dir>/renders/player_failed.png.
    std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "renders" / (name + ".png");
    // Streaming out into the assertion puts the file's path in the failure message.
    EXPECT_TRUE(ui::render(view, out.string())) << out;
}

TEST_F(PlayerViewTest, ADeadFirstRouteIsReportedOnceAndTheSecondPlays) {
    const std::string second = goodUrl("second");
    start({route(11, deadUrl()), route(12, second), route(13, goodUrl("third"))});
    EXPECT_EQ(view->state(), State::StateBuffering);
    EXPECT_FALSE(view->playBkImageView()->isHidden()) << "the loading background shows while a route starts";

    ASSERT_TRUE(waitForState(State::StatePlaying)) << "state " << view->state();
    ASSERT_TRUE(waitForReports(1));
    auto report = app.lastRequest("post_route_log");
    ASSERT_TRUE(report);
    const rt::Json& p = report->params;
    // Route, channel and programme ids are compared as numbers, while the other parameters are
    // compared as strings.
    EXPECT_EQ(p["channel_route_id"], 11);
    EXPECT_EQ(p["channel_id"], 7);
    EXPECT_EQ(p["pg_id"], 42);
    EXPECT_EQ(p["play_fail"], "1");
    EXPECT_EQ(p["time_length"], "15");
    EXPECT_EQ(p["user_gps_x"], "0.0");
    EXPECT_EQ(p["user_gps_y"], "0.0");
    EXPECT_EQ(p["epg_id"], "0");

    // Index 1 is the second of the three routes, because the index is zero-based.
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 1);
    EXPECT_EQ(view->videoInfo()->channel_route_id, 12);
    EXPECT_EQ(view->playingUrl(), second);
    EXPECT_TRUE(view->playBkImageView()->isHidden());
    EXPECT_TRUE(playing());
    EXPECT_TRUE(view->bottomLayer()->playBtn()->isSelected());
    // Only one playing=true entry was recorded, so the player started only once, on the second
    // route.
    EXPECT_EQ(recorder->playing, std::vector<bool>{true});

    // The start time-out of the dead route went with it, and the second route's with its readiness.
    loop.advance(OrvPlayerView::kStartTimeout + 5);
    // If any start time-out were still armed, advancing past kStartTimeout would fire it and add a
    // second report.
    settle(0.3);
    EXPECT_EQ(app.requestCount("post_route_log"), 1u);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 1);
}

TEST_F(PlayerViewTest, ARouteThatNeverBecomesReadyIsAbandonedAtFifteenSeconds) {
    // Holding segments keeps the route out of the ready state, so only the start time-out can end
    // it.
    stream.setHoldSegments(true); // the playlist opens, its pictures never come
    start({route(21, goodUrl("held")), route(22, goodUrl("next"))});
    settle(0.5);
    // This stops one tenth of a second short of the time-out, so nothing may be reported or
    // switched yet.
    loop.advance(OrvPlayerView::kStartTimeout - 0.1);
    settle(0.2);
    EXPECT_EQ(app.requestCount("post_route_log"), 0u);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 0);
    EXPECT_EQ(view->state(), State::StateBuffering);

    // The remaining 0.1 reaches the time-out, which reports route 21 and selects route 22.
    loop.advance(0.1);
    ASSERT_TRUE(waitForReports(1));
    settle(0.3);
    EXPECT_EQ(app.requestCount("post_route_log"), 1u);
    EXPECT_EQ(app.lastRequest("post_route_log")->params["channel_route_id"], 21);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 1);
    EXPECT_EQ(view->videoInfo()->channel_route_id, 22);
    // The hold is released here so the stream serves normally for the rest of the fixture.
    stream.setHoldSegments(false);
}

TEST_F(PlayerViewTest, AStallReopensTheSameRouteTenSecondsAfterTheBufferRanDry) {
    const std::string live = goodUrl("live");
    start({route(31, live), route(32, goodUrl("other"))});
    ASSERT_TRUE(waitForState(State::StatePlaying));
    auto firstItem = view->playerItem();

    stream.setFrozen(true);
    // This waits up to 20 seconds for the frozen stream to empty the buffer and return the view to
    // buffering.
    ASSERT_TRUE(waitForState(State::StateBuffering, 20)) << "the buffer never ran dry";
    EXPECT_TRUE(view->activity()->isAnimating());
    // One tenth short of kStallReopenDelay the same item is still in use, so no reopen has
    // happened yet.
    loop.advance(OrvPlayerView::kStallReopenDelay - 0.1);
    EXPECT_EQ(view->playerItem(), firstItem);

    // The stream is unfrozen before the delay runs out, so the reopened route can reach playing.
    stream.setFrozen(false);
    loop.advance(0.1);
    EXPECT_NE(view->playerItem(), firstItem) << "the route is opened again";
    EXPECT_EQ(view->playingUrl(), live);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 0);
    ASSERT_TRUE(waitForState(State::StatePlaying));
    // A reopen after a stall sends no post_route_log request.
    EXPECT_EQ(app.requestCount("post_route_log"), 0u) << "a stall is no route failure";
}

TEST_F(PlayerViewTest, WithNoRouteLeftTheReloadButtonPlaysTheLastRouteAgain) {
    const std::string last = deadUrl("b");
    start({route(41, deadUrl("a")), route(42, last)});
    // Both routes are dead, so the view ends in the failed state with no route left to try.
    ASSERT_TRUE(waitForState(State::StateFailed));
    ASSERT_TRUE(waitForReports(2));
    settle(0.3);
    auto reports = app.requests();
    std::vector<int64_t> reported;
    for (const auto& r : reports)
        if (r.cmd == "post_route_log")
            reported.push_back(r.params["channel_route_id"].get<int64_t>());
    std::sort(reported.begin(), reported.end()); // two requests in flight may arrive either way round
    EXPECT_EQ(reported, (std::vector<int64_t>{41, 42}));
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 1) << "the selection stays on the last route";
    // After the last failure the player is gone and the activity indicator has stopped.
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_FALSE(view->activity()->isAnimating());

    ASSERT_TRUE(view->hasReloadButton());
    auto reload = view->reloadplayerBtn();
    EXPECT_FALSE(reload->isHidden());
    EXPECT_EQ(reload->currentTitle(), "加载出错，请点击重新加载");
    // The reload button has a fixed frame of 200 by 55.
    EXPECT_EQ(reload->frame().size, (ui::Size{200, 55}));
    // Its title is laid out at its measured size under the icon, and drawn.
    reload->layoutIfNeeded();
    auto label = reload->titleLabel();
    const ui::Size measured = label->intrinsicContentSize();
    const ui::Rect titleAt = label->frame(), iconAt = reload->imageView()->frame();
    EXPECT_FALSE(label->isHidden());
    // The title label is sized to exactly its intrinsic content size.
    EXPECT_DOUBLE_EQ(titleAt.height(), measured.height);
    EXPECT_DOUBLE_EQ(titleAt.width(), measured.width);
    EXPECT_GT(titleAt.midY(), iconAt.midY()) << "the title sits below the icon";
    EXPECT_GE(titleAt.minX(), 0);
    EXPECT_LE(titleAt.maxX(), reload->width());
    // Rendering at scale 1 makes pixel coordinates equal to view points, so the title frame
    // indexes the picture directly.
    auto picture = ui::renderImage(*reload, 1);
    ASSERT_TRUE(picture);
    int lit = 0;
    // The rows stop at the title's bottom or the button's height, whichever is smaller, so the
    // scan stays inside the picture.
    for (int y = int(titleAt.minY()); y < int(std::min(titleAt.maxY(), reload->height())); ++y)
        for (int x = int(titleAt.minX()); x < int(titleAt.maxX()); ++x)
            if (picture->pixelAt(x, y).a > 0.5 && picture->pixelAt(x, y).r > 0.5)
                ++lit;
    EXPECT_GT(lit, 100) << "the title's strokes are drawn";
    renderToFile(*window, "player_failed");

    // The stream service recovers; a tap on the button plays the current, last, route.
    dead.setPlaylistStatus(0);
    dead.setKeyTolerance(1e9);
    ui::TouchSimulator touch(window);
    // tap returns the view that received the touch, so equality shows the button itself got it.
    EXPECT_EQ(touch.tap(reload), reload);
    EXPECT_TRUE(reload->isHidden());
    EXPECT_EQ(view->playingUrl(), last);
    ASSERT_TRUE(waitForState(State::StatePlaying));
    // The count stays at 2, so a replay started from the reload button adds no report.
    EXPECT_EQ(app.requestCount("post_route_log"), 2u);
}

TEST_F(PlayerViewTest, WithoutNetworkAFailedRouteStaysSelectedAndNothingSwitches) {
    // With the network kind set to none, a failed route neither moves the selection on nor is
    // retried.
    device::Device::setNetworkKind(device::NetworkKind::None);
    start({route(51, deadUrl()), route(52, goodUrl())});
    ASSERT_TRUE(waitForState(State::StateFailed));
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 0);
    EXPECT_EQ(view->videoInfo()->channel_route_id, 51);
    // The report is still sent, even though the selection stays on route 51.
    ASSERT_TRUE(waitForReports(1)) << "the report is still attempted";
    settle(0.3);
    EXPECT_EQ(app.requestCount("post_route_log"), 1u);
}

TEST_F(PlayerViewTest, RoutesThatCannotMakeAnItemFailAtOnce) {
    // Not a URL, and a scheme other than http(s): both fail like a dead route, without the 15-second wait.
    start({route(61, "not a url"), route(62, "rtmp://127.0.0.1/live/x"), route(63, goodUrl())});
    // This is checked straight after start, with no waiting, so both bad routes were given up
    // synchronously.
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 2);
    EXPECT_EQ(view->videoInfo()->channel_route_id, 63);
    // There is one report for each of the two bad routes.
    ASSERT_TRUE(waitForReports(2));
    ASSERT_TRUE(waitForState(State::StatePlaying));
}

TEST_F(PlayerViewTest, ALocalServerRoutePlaysThroughTheLocalPlaylistServer) {
    const std::string direct = goodUrl();
    start({route(71, "turkey=hd", 5), route(72, direct)});
    ASSERT_TRUE(TVPlayerSDK::isServing());
    // The expected URL names the local server's listening port, carries the id unchanged, and ends
    // with an empty key.
    const std::string expected = "http://localhost:" + std::to_string(TVPlayerSDK::listeningPort()) +
                                 "/m3u8?id=turkey=hd&version=3.0.0&rate=1000k&key=";
    EXPECT_EQ(view->playingUrl(), expected) << "cut at the key member; the local server adds a fresh key";

    ASSERT_TRUE(waitForState(State::StatePlaying));
    // The stream server saw a playlist request carrying the id, with a valid key added on the way.
    auto hits = stream.playlistHits();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().id, "turkey=hd");
    EXPECT_TRUE(hits.front().keyValid);
    EXPECT_EQ(app.requestCount("post_route_log"), 0u);

    // Leaving the route stops the local server, and says so.
    const bool wasOn = rt::logEnabled();
    // Logging is switched on only while stderr is captured, and its previous setting is restored
    // afterwards.
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    view->didLineIndex(1);
    const std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);
    // Exactly one console line with this text must appear while the line is switched.
    EXPECT_EQ(linesWith(console, "停止Tarn源本地服务").size(), 1u) << console;
    EXPECT_FALSE(TVPlayerSDK::isServing());
    EXPECT_EQ(view->playingUrl(), direct);
}

TEST_F(PlayerViewTest, WithTheLocalPortHeldByAnotherProgramALocalRouteFailsOverAtOnceAndAsksItNothing) {
    // Another program on the local server's port, serving another channel's playlist to whoever asks.
    std::atomic<int> asked{0};
    const std::string otherChannel = goodUrl("other-channel");
    // The squatter answers every request with a 302 to another channel's playlist and counts each
    // request in asked.
    net::HttpServer squatter([&](const net::HttpRequest&, std::shared_ptr<net::HttpResponder> responder) {
        ++asked;
        responder->respond(302, {{"Location", otherChannel}});
    });
    ASSERT_TRUE(squatter.start());
    auto settings = TVPlayerSDKSettings::current();
    // Pointing the SDK's local port at the squatter's port means the local server cannot bind
    // there.
    settings.localPort = squatter.port();
    ASSERT_TRUE(TVPlayerSDKSettings::install(settings));

    const std::string direct = goodUrl("direct");
    bool wasOn = rt::logEnabled();
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    start({route(91, "cctv5", 5), route(92, direct)});
    std::string console = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);

    // No fifteen-second wait: the second route is already chosen.
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 1);
    EXPECT_EQ(view->playingUrl(), direct);
    EXPECT_FALSE(TVPlayerSDK::isServing());
    auto said = linesWith(console, "route 91 skipped");
    ASSERT_EQ(said.size(), 1u) << console;
    // The skip line must name the squatter's port together with the bind error text.
    EXPECT_NE(said[0].find(":" + std::to_string(squatter.port()) + ": Address already in use"), std::string::npos)
        << said[0];
    EXPECT_TRUE(linesWith(console, "本地服务").empty()) << "a server that never started neither starts nor stops";
    ASSERT_TRUE(waitForState(State::StatePlaying));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(app.lastRequest("post_route_log")->params["channel_route_id"], 91);
    settle(0.5);
    // A count of zero shows the player never sent a request to the squatter.
    EXPECT_EQ(asked.load(), 0) << "a request went to a listener the player did not start";
    for (const auto& hit : stream.playlistHits())
        EXPECT_NE(hit.id, "other-channel");
}

TEST_F(PlayerViewTest, AnHttpsRouteWhoseServerIsNotVerifiedFailsOverLikeAnyFailedRoute) {
    // mkdtemp replaces the XXXXXX in the buffer in place, and std::string::data() is writable
    // here.
    std::string pattern = (std::filesystem::temp_directory_path() / "ombra-tls-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    {
        TestCertificates certificates(dir / "certificates");
        // The certificate's host name differs from localhost, the host in the route URL, so
        // verification cannot succeed.
        auto [cert, key] = certificates.server("stranger", "not-the-host.example", false);
        ASSERT_TRUE(certificates.ok()) << "the openssl command failed";
        TlsFileServer server(StreamServer::segmentDirectory(), cert, key, dir / "server.log");
        // A port of 0 means the server process never started listening.
        ASSERT_NE(server.port(), 0) << "the python3 command did not serve";
        const std::string direct = goodUrl("direct");
        start({route(95, "https://localhost:" + std::to_string(server.port()) + "/index.m3u8"), route(96, direct)});
        ASSERT_TRUE(waitForState(State::StatePlaying));
        EXPECT_EQ(view->playingUrl(), direct);
        ASSERT_TRUE(waitForReports(1));
        EXPECT_EQ(app.lastRequest("post_route_log")->params["channel_route_id"], 95);
    }
    // The error_code overload of remove_all reports failure through ignored instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST_F(PlayerViewTest, LocalServerRoutesHandTheStreamIdOverExactly) {
    // What the stream service reads from the "id" member: escapes decoded, a '+' kept as it stands.
    auto receivedId = [](const std::string& query) -> std::optional<std::string> {
        // rfind with position 0 only tests whether the query starts with "id=".
        if (query.rfind("id=", 0) != 0)
            return std::nullopt;
        // The value runs from after "id=" to the first '&'. When there is no '&', npos makes the
        // count large enough that substr takes the rest. For example, an id of a%41b must arrive
        // as a%2541b to decode back to itself.
        return net::HttpRequest::percentDecode(query.substr(3, query.find('&') - 3), false);
    };
    // These ids cover the characters that could be misread in a query: '%', '#', '&', '?', a
    // space, '+', and non-ASCII text.
    for (const std::string id : {"cctv5%hd", "cctv5#hd", "a&b", "a?b", "cctv 5", "a+b", "频道", "a%41b"}) {
        SCOPED_TRACE(id);
        stream.clearHits();
        start({route(101, id, 5)});
        // This waits up to 10 seconds for the stream server to record the playlist request.
        ASSERT_TRUE(loop.runUntil([&] { return !stream.playlistHits().empty(); }, 10));
        auto hit = stream.playlistHits().front();
        EXPECT_EQ(receivedId(hit.query), std::optional<std::string>(id)) << hit.query;
        EXPECT_TRUE(hit.keyValid);
        // Each round stops and frees the view, so the next start builds a new view.
        view->stopPlay();
        view->removeFromSuperview();
        view.reset();
    }
}

TEST_F(PlayerViewTest, FreeingTheViewStopsTheLocalServer) {
    start({route(81, "cctv5", 5)});
    ASSERT_TRUE(waitForState(State::StatePlaying));
    // Playback is stopped and the view detached before the last reference is dropped, and only
    // then is the server state checked.
    view->stopPlay();
    view->removeFromSuperview();
    view.reset();
    EXPECT_FALSE(TVPlayerSDK::isServing());
}

TEST_F(PlayerViewTest, AfterStopPlayTheOldItemNeitherReportsNorSwitchesNorArmsTimers) {
    // A dead route whose failure is already on its way, and a live one whose readiness is.
    start({route(91, deadUrl()), route(92, goodUrl())});
    view->stopPlay();
    // stopPlay cancels every delayed call on the view at once.
    EXPECT_EQ(rt::DelayedCalls::pendingCount(view.get()), 0u);
    EXPECT_FALSE(playing());
    settle(1.0);
    // Advancing past both the start time-out and the stall delay would fire them if either were
    // still armed.
    loop.advance(OrvPlayerView::kStartTimeout + OrvPlayerView::kStallReopenDelay);
    settle(0.3);
    EXPECT_EQ(app.requestCount("post_route_log"), 0u);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 0);
    EXPECT_EQ(view->state(), State::StateBuffering);
    EXPECT_EQ(rt::DelayedCalls::pendingCount(view.get()), 0u);

    view->removeFromSuperview();
    view.reset();
    start({route(93, goodUrl())});
    // stopPlay is called before the live route can report readiness.
    view->stopPlay();
    settle(1.5);
    EXPECT_TRUE(recorder->playing.empty()) << "no readiness reaches a stopped view";
    EXPECT_EQ(view->state(), State::StateBuffering);
}

TEST_F(PlayerViewTest, AnItemThatFailsToPlayToItsEndIsReopenedAtOnceWithoutReport) {
    const std::string ending = goodUrl("ending");
    start({route(101, ending), route(102, goodUrl("spare"))});
    ASSERT_TRUE(waitForState(State::StatePlaying));
    auto firstItem = view->playerItem();
    stream.endStream();
    // This waits up to 30 seconds for the ended stream to be replaced by a new player item.
    ASSERT_TRUE(loop.runUntil([&] { return view->playerItem() != firstItem; }, 30));
    EXPECT_EQ(view->playingUrl(), ending);
    EXPECT_EQ(view->lineLayer()->selectedIndex(), 0);
    EXPECT_EQ(app.requestCount("post_route_log"), 0u);
}

TEST_F(PlayerViewTest, ResigningActiveInterruptsOnlyAPlayingView) {
    auto& application = svc::Application::shared();
    // The shared application is launched so that its background and foreground events reach the
    // view.
    application.launch(nullptr);
    stream.setHoldSegments(true);
    start({route(111, goodUrl())});
    application.enterBackground(); // still buffering: nothing changes, the time-out keeps running
    EXPECT_EQ(view->state(), State::StateBuffering);
    // While buffering, entering the background leaves the view's two pending delayed calls in
    // place.
    EXPECT_EQ(rt::DelayedCalls::pendingCount(view.get()), 2u);
    application.enterForeground();
    stream.setHoldSegments(false);
    ASSERT_TRUE(waitForState(State::StatePlaying));

    // Waiting for the auto-hide delay plus one overlay animation leaves the controls hidden before
    // the view goes to the background.
    loop.advance(OrvPlayerView::kAutoHideDelay + OrvPlayerView::kOverlayAnimation);
    ASSERT_FALSE(view->isMaskShowing());
    application.enterBackground();
    // Only a playing view is interrupted, and interrupting it cancels all of its delayed calls.
    EXPECT_EQ(view->state(), State::StateInterrupted);
    EXPECT_FALSE(playing());
    EXPECT_EQ(rt::DelayedCalls::pendingCount(view.get()), 0u);

    application.enterForeground();
    EXPECT_EQ(view->state(), State::StatePlaying);
    EXPECT_TRUE(playing());
    // On return to the foreground the nav layer is fully opaque at once, and the mask counts as
    // showing only after one overlay animation.
    EXPECT_EQ(view->navLayer()->layerView()->alpha(), 1);
    loop.advance(OrvPlayerView::kOverlayAnimation);
    EXPECT_TRUE(view->isMaskShowing());
}

TEST_F(PlayerViewTest, PullingHeadphonesOutKeepsPlaying) {
    start({route(121, goodUrl())});
    ASSERT_TRUE(waitForState(State::StatePlaying));
    media::AudioSession::shared().setHeadphonesConnected(true);
    // The view is paused while headphones count as connected, and then they are disconnected.
    view->pause();
    media::AudioSession::shared().setHeadphonesConnected(false);
    loop.runUntilIdle();
    EXPECT_TRUE(playing());
    EXPECT_TRUE(view->bottomLayer()->playBtn()->isSelected());
}

} // namespace
