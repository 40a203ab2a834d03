#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

#include "platform/ui/Geometry.h"
#include "platform/web/engine/WebStyleRules.h"

#include <litehtml.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace ui {
class Image;
}

namespace web {

struct WebPictures;

// What the layout engine asks of the platform: fonts and text measured and drawn with Pango, backgrounds,
// borders, list markers and pictures drawn with Cairo, addresses resolved against the page's. Laying out
// happens on one worker thread, drawing on the main thread; the two never overlap for one container.
class WebDocumentContainer : public litehtml::document_container {
public:
    // Thrown from the engine's calls back into here once the page is no longer wanted, while laying out only:
    // the parser's own allocations would leak if it were thrown through.
    struct Cancelled {};
    void setInterruptible(bool on) { interruptible_ = on; }
    // For laying the same page out again: the viewport, the pictures' sizes and the flag that cancels it.
    void prepareLayout(int viewportWidth, int viewportHeight, std::map<std::string, ui::Size> pictureSizes,
                       const std::atomic<bool>* cancelled);

    WebDocumentContainer(std::string baseURL, int viewportWidth, int viewportHeight,
                         std::map<std::string, ui::Size> pictureSizes, const std::atomic<bool>* cancelled);
    virtual ~WebDocumentContainer();

    // The page's title, addresses of pictures to fetch (http and https only) and addresses that were refused.
    const std::string& caption() const { return caption_; }
    const std::vector<std::string>& pictures() const { return pictures_; }
    const std::vector<std::string>& refused() const { return refused_; }
    // An address of the page made absolute against its base; empty when it cannot be.
    std::string resolve(const std::string& address) const;

    const std::vector<std::string>& frames() const { return frames_; }
    // The rules of the page's style sheets: how many were read, kept and cut.
    const WebStyleRules& styleRules() const { return *styleRules_; }
    // Before parsing: style rules times elements at most.
    void setMaxStyleRuleChecks(size_t checks) { styleRules_ = std::make_shared<WebStyleRules>(checks); }
    // The frames' boxes as laid out, by address.
    std::map<std::string, ui::Size> frameSizes() const;

    // What a numbered or lettered list item's marker reads ("3.", "c.", "iii."); the others draw no text.
    static std::string markerText(litehtml::list_style_type type, int index);

    // Drawing happens between these two, on the surface the page is drawn on, with what was fetched for it.
    void beginDrawing(cairo_t* cr, const WebPictures* fetched);
    void endDrawing();

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    litehtml::tstring resolve_color(const litehtml::tstring& color) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

private:
    struct Font {
        PangoFontDescription* description = nullptr;
        PangoLayout* measuring = nullptr;
        unsigned decoration = 0;
        litehtml::font_metrics metrics;
        std::map<std::string, int, std::less<>> widths;
    };
    void checkCancelled() const;
    std::string pictureAddress(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const;

    std::string baseURL_;
    int viewportWidth_;
    int viewportHeight_;
    std::map<std::string, ui::Size> pictureSizes_;
    const std::atomic<bool>* cancelled_;
    std::string caption_;
    std::vector<std::string> pictures_;
    std::set<std::string> pictureSet_;
    std::vector<std::string> refused_;
    void drawFrame(litehtml::uint_ptr hdc, const std::string& url, const litehtml::position& box);
    void keepAltText(const litehtml::string_map& attributes);
    void drawAltText(cairo_t* cr, const std::string& alt, const litehtml::position& box);
    std::map<std::string, std::string> altTexts_; // pictures' alt texts, by address

    const WebPictures* fetched_ = nullptr;
    std::vector<std::string> frames_;
    std::vector<std::pair<std::string, std::weak_ptr<litehtml::element>>> frameElements_;
    PangoContext* drawing_ = nullptr;
    cairo_t* drawingOn_ = nullptr;
    int clips_ = 0; // clips set and not yet taken off, each one a saved state of drawingOn_
    bool interruptible_ = false;
    std::shared_ptr<WebStyleRules> styleRules_;
};

} // namespace web
