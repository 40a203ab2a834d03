#pragma once

#include "core/model/ModelMapper.h"
#include "core/net/OrvRequestError.h"
#include "core/net/OrvRequestService.h"
#include "core/util/ListPager.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Json.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

// The road of a paged list's replies, the same for every list that pages. A reply that a newer request made
// stale is dropped unseen; a current one ends the list's spinners; a refused or failed page is given back (the
// next load-more asks for it again); an accepted one is read off the main thread and shown only if no newer
// request overtook it meanwhile. What a page is, how it is asked for and how it shows stay with the screen.
// Main thread only, apart from `parse`.
template <typename Page> class PagedListFeed : public std::enable_shared_from_this<PagedListFeed<Page>> {
public:
    struct Client {
        std::string command;
        // The parameters of the request for a page.
        std::function<rt::Json(const ListPager::Request& request)> params;
        // Whether a reply adds nothing, like a failure; when not given, a reply whose code is not 0.
        std::function<bool(const rt::Json& reply, const ListPager::Request& request)> refused;
        // A reply that will be read (the place to keep a first page in a cache file); may be left out.
        std::function<void(const rt::Json& reply, const ListPager::Request& request)> accepted;
        // Reads a reply on a global queue; it holds nothing of the screen.
        std::function<Page(const rt::Json& reply)> parse;
        // Ends whatever shows that a request is running: the progress notice, the refresh spinners.
        std::function<void()> ended;
        // Shows a page the pager now counts as shown: page 1 in place of the rows, a later page after them.
        std::function<void(Page page, const ListPager::Request& request)> show;
        // A page came to nothing, failed or refused. `emptied`: the rows were another choice's and must go.
        std::function<void(const ListPager::Request& request, bool refused, bool emptied)> gaveBack;
    };

    static std::shared_ptr<PagedListFeed> create(Client client) {
        return std::shared_ptr<PagedListFeed>(new PagedListFeed(std::move(client)));
    }

    // Asks for the page after the last one shown (more), else for page 1 of the list.
    void load(bool more) {
        const ListPager::Request request = more ? pager_.nextPage() : pager_.firstPage();
        task_ = OrvRequestService::requestWithCommand(
            client_.command, client_.params(request),
            rt::weakCallback(this, [request](auto feed, const rt::Json& reply) { feed->answered(request, reply); }),
            rt::weakCallback(this,
                             [request](auto feed, const OrvRequestError& error) { feed->failed(request, error); }));
    }
    // A first page as a cache file holds it: shown unless a page from the server has been shown first or the
    // list has switched choice or been emptied meanwhile (see ListPager::cachedPage).
    void showCached(rt::Json reply) {
        read(ListPager::cachedPage(), std::make_shared<const rt::Json>(std::move(reply)), true);
    }
    // See ListPager: the list switched to another choice, or was emptied.
    void choiceChanged() { pager_.choiceChanged(); }
    void clear() { pager_.clear(); }
    // Cancels the request sent last.
    void cancel() {
        if (task_)
            task_->cancel();
    }

    const ListPager& pager() const { return pager_; }

private:
    explicit PagedListFeed(Client client) : client_(std::move(client)) {}

    void answered(const ListPager::Request& request, const rt::Json& reply) {
        if (!pager_.isCurrent(request))
            return;
        client_.ended();
        const bool refused =
            client_.refused ? client_.refused(reply, request) : ModelMapper::shownReplyCode(reply) != 0;
        if (refused) {
            giveBack(request, true);
            return;
        }
        if (client_.accepted)
            client_.accepted(reply, request);
        read(request, OrvRequestService::keep(reply), false);
    }

    void failed(const ListPager::Request& request, const OrvRequestError& error) {
        if (error.cancelled() || !pager_.isCurrent(request))
            return;
        client_.ended();
        giveBack(request, false);
    }

    void giveBack(const ListPager::Request& request, bool refused) {
        const bool emptied = pager_.failed(request);
        client_.gaveBack(request, refused, emptied);
    }

    // The reply goes along shared, never copied on the main thread, and is let go with the parse.
    void read(const ListPager::Request& request, std::shared_ptr<const rt::Json> reply, bool cached) {
        std::weak_ptr<PagedListFeed> weak = this->shared_from_this();
        rt::postToGlobal([weak, parse = client_.parse, request, reply = std::move(reply), cached]() mutable {
            Page page = parse(*reply);
            reply.reset();
            rt::postToMain([weak, request, page = std::move(page), cached]() mutable {
                auto feed = weak.lock();
                if (!feed || !feed->pager_.isCurrent(request))
                    return;
                feed->pager_.shown(request);
                // A load-more sent while this first page was read is stale now: its spinner must not wait for it.
                // The cached page leaves the spinners to the request that follows it.
                if (!cached)
                    feed->client_.ended();
                feed->client_.show(std::move(page), request);
            });
        });
    }

    Client client_;
    ListPager pager_;
    std::shared_ptr<net::HttpTask> task_;
};
