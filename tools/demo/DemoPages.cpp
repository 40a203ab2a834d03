/*
 * Builds the demo's HTML pages in memory. forPath matches a path exactly and picks one of four
 * pages, and each body is formatted with fmt and passed to wrap, which adds the UTF-8 head and the
 * shared style sheet. Every picture is an address under /img/ made by picture(), so the pages rely
 * on a server that answers those paths with drawn cards.
 */
#include "DemoPages.h"

#include <fmt/core.h>

namespace {

// A picture of the demo's own ("/img/WxH-RRGGBB/caption.png"), its caption percent-encoded.
std::string picture(int width, int height, const std::string& colour, const std::string& caption) {
    // Only ASCII letters, digits, '-', '_' and '.' pass through. Every other byte, including each
    // byte of a UTF-8 character, becomes %XX in upper-case hex, so picture(640, 300, "2f90e6", "A
    // b") gives "/img/640x300-2f90e6/A%20b.png" and each three-byte Chinese character becomes
    // three escapes.
    std::string encoded;
    for (unsigned char c : caption) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            encoded.push_back(static_cast<char>(c));
        else
            encoded += fmt::format("%{:02X}", c);
    }
    return fmt::format("/img/{}x{}-{}/{}.png", width, height, colour, encoded);
}

// One style sheet, which wrap places inline in every page's head, so a page needs no second
// request for its styles.
const char* kStyle = R"css(
body { margin: 0; font-family: sans-serif; color: #333; background: #f4f5f7; }
.hero { display: block; width: 100%; }
.card { background: #fff; margin: 12px; padding: 12px 16px; border-radius: 8px; border: 1px solid #e3e5e8; }
h1 { color: #e74c3c; font-size: 24px; margin: 4px 0 8px 0; }
h2 { color: #2f90e6; font-size: 18px; margin: 4px 0 8px 0; border-left: 4px solid #2f90e6; padding-left: 8px; }
p { margin: 6px 0; line-height: 1.5; }
.note { background: #fff6e0; border: 1px solid #f5c26b; color: #8a5a00; padding: 8px 12px; border-radius: 6px; }
.button { display: block; background: #e74c3c; color: #fff; text-align: center; padding: 10px; border-radius: 20px;
          text-decoration: none; font-weight: bold; margin: 12px 0 4px 0; }
table { width: 100%; border-collapse: collapse; }
th { background: #2f90e6; color: #fff; padding: 6px; }
td { border-bottom: 1px solid #e3e5e8; padding: 6px; text-align: center; }
li { margin: 4px 0; }
.small { color: #999; font-size: 12px; text-align: center; }
)css";

std::string wrap(const std::string& title, const std::string& body) {
    // Title and body are inserted as given, so the caller supplies ready HTML.
    return fmt::format("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width\"><title>{}</title><style>{}</style></head><body>{}</body></html>",
                       title, kStyle, body);
}

// The hero picture's caption is the page heading, passed as the body's only {} argument.
std::string campaign() {
    return wrap("活动说明", fmt::format(R"html(
<img class="hero" src="{}" alt="分享领取免费彩票">
<div class="card">
  <h1>分享领取免费彩票</h1>
  <p>活动正在进行：把 OmbraTV 分享给好友，即可免费领取一注彩票。开奖结果请在<b>“我的消息”</b>中查看。</p>
  <a class="button" href="/page/guide.html">查看使用指南</a>
</div>
<div class="card">
  <h2>参与步骤</h2>
  <ol>
    <li>打开“我的”页面，点击<b>分享领彩票</b>。</li>
    <li>选择微信、朋友圈或微博，把下载链接发给好友。</li>
    <li>分享成功后，彩票自动发到你的账户。</li>
  </ol>
</div>
<div class="card">
  <h2>奖项设置</h2>
  <table>
    <tr><th>奖项</th><th>名额</th><th>奖品</th></tr>
    <tr><td>一等奖</td><td>1</td><td>500 元话费</td></tr>
    <tr><td>二等奖</td><td>10</td><td>50 元话费</td></tr>
    <tr><td>三等奖</td><td>100</td><td>会员一个月</td></tr>
  </table>
  <p class="note">每台设备每天可领一次，中奖后请在七天内兑换。</p>
</div>
<p class="small">本活动最终解释权归 OmbraTV 所有</p>
)html",
                                        picture(640, 300, "e74c3c", "分享领取免费彩票")));
}

// The three {} in the body take, in order, the top picture and the two small pictures floated
// beside the live and reservation paragraphs.
std::string guide() {
    return wrap("OmbraTV 使用指南",
                fmt::format(R"html(
<img class="hero" src="{}" alt="使用指南">
<div class="card">
  <h1 style="color:#2f90e6">OmbraTV 使用指南</h1>
  <p>随时随地看直播：首页看推荐，频道页看直播，节目单里预约，我的页面看历史和消息。</p>
</div>
<div class="card">
  <h2>看直播</h2>
  <p><img src="{}" width="96" height="54" style="float:right; margin-left:8px; border-radius:4px">
     在“频道”里选一个台，画面马上开始播放；横过手机即可全屏。</p>
  <ul>
    <li>上下滑动换台</li>
    <li>点一下画面显示节目单</li>
    <li>网络不好时自动换一条线路</li>
  </ul>
</div>
<div class="card">
  <h2>预约节目</h2>
  <p><img src="{}" width="96" height="54" style="float:right; margin-left:8px; border-radius:4px">
     在节目单里点<b style="color:#e74c3c">预约</b>，开播前会提醒你。</p>
  <p class="note">提醒需要打开通知权限。</p>
</div>
<p class="small">OmbraTV 手机电视</p>
)html",
                            picture(640, 300, "2f90e6", "使用指南"), picture(192, 108, "27ae60", "直播"),
                            picture(192, 108, "8e44ad", "预约")));
}

// A one-card page. The title serves as the picture's caption, its alt text and the heading, and
// the button always leads to the guide.
std::string simple(const std::string& title, const std::string& colour, const std::string& body) {
    return wrap(title, fmt::format(R"html(
<img class="hero" src="{}" alt="{}">
<div class="card"><h1>{}</h1><p>{}</p><a class="button" href="/page/guide.html">了解 OmbraTV</a></div>
)html",
                                   picture(640, 300, colour, title), title, title, body));
}

} // namespace

// Paths are compared whole, so a path with a query or a trailing slash gets nothing.
std::optional<std::string> DemoPages::forPath(const std::string& path) {
    if (path == "/share/download")
        return simple("下载 OmbraTV", "2f90e6", "OmbraTV 手机电视：随时随地看直播。这是演示服务器的下载页。");
    if (path == "/share/lottery")
        return simple("分享领取免费彩票", "e74c3c", "分享给好友，即可免费领取一注彩票。");
    if (path == "/page/guide.html")
        return guide();
    if (path == "/page/campaign.html")
        return campaign();
    return std::nullopt;
}
