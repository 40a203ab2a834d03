#pragma once

#include "platform/ui/WebImageManager.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Button;
class Image;
class ImageView;

// Pictures by URL into views: the placeholder shows at once, the picture replaces it when it arrives. A new
// load into the same view cancels the one before, so a reused cell never shows an older row's picture. A URL
// that is not http or https keeps the placeholder. The view is held weakly.
class WebImage {
public:
    using Completion = std::function<void(std::shared_ptr<Image>, const std::string& error, ImageCacheType)>;

    static void setImage(const std::shared_ptr<ImageView>& view, const std::string& url,
                         std::shared_ptr<Image> placeholder, Completion completion = {});
    static void setBackgroundImage(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                                   std::shared_ptr<Image> placeholder, Completion completion = {});
    static void cancel(const void* view);
    // Loads running for views (tests).
    static size_t pendingCount();
};

} // namespace ui
