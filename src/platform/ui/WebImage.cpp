/*
 * Loads pictures into image views and button backgrounds, keeping at most one running load per
 * view in a process-wide map keyed by the view's address. Each call cancels the view's earlier
 * load, shows the placeholder and starts a download; its callback removes the map entry only while
 * that entry is still its own operation, then sets the picture if the view still exists and calls
 * the completion. The map is used without locks.
 */
#include "platform/ui/WebImage.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <map>

namespace ui {

namespace {
std::map<const void*, std::shared_ptr<ImageOperation>>& loads() {
    static std::map<const void*, std::shared_ptr<ImageOperation>> m;
    return m;
}

void load(const void* key, const std::weak_ptr<View>& weak, const std::string& url,
          std::function<void(View&, std::shared_ptr<Image>)> apply, WebImage::Completion completion) {
    WebImage::cancel(key);
    // The operation lives in a shared slot so the callback, made before downloadImage returns, can
    // compare itself with the map entry; done marks a callback that already ran.
    auto op = std::make_shared<std::shared_ptr<ImageOperation>>();
    auto done = std::make_shared<bool>(false);
    *op = WebImageManager::shared().downloadImage(
        url, [key, weak, apply, completion, op, done](std::shared_ptr<Image> image, const std::string& error,
                                                      ImageCacheType from, const std::string&) {
            *done = true;
            auto it = loads().find(key);
            // A newer load for the same view replaced the entry; only this load's own entry is
            // removed.
            if (it != loads().end() && it->second == *op)
                loads().erase(it);
            auto view = weak.lock();
            // A view already freed gets no picture, and the completion is not called.
            if (!view)
                return;
            if (image)
                apply(*view, image);
            if (completion)
                completion(image, error, from);
        });
    // A memory hit has completed inside the call (and must not be remembered as running).
    if (!*done)
        loads()[key] = *op;
}
} // namespace

void WebImage::cancel(const void* view) {
    auto it = loads().find(view);
    if (it == loads().end())
        return;
    // The operation is held past the erase so cancel runs on a live object.
    auto op = it->second;
    loads().erase(it);
    op->cancel();
}

size_t WebImage::pendingCount() {
    return loads().size();
}

void WebImage::setImage(const std::shared_ptr<ImageView>& view, const std::string& url,
                        std::shared_ptr<Image> placeholder, Completion completion) {
    if (!view)
        return;
    cancel(view.get());
    view->setImage(std::move(placeholder));
    load(
        view.get(), view, url,
        [](View& v, std::shared_ptr<Image> image) { static_cast<ImageView&>(v).setImage(std::move(image)); },
        std::move(completion));
}

void WebImage::setBackgroundImage(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                                  std::shared_ptr<Image> placeholder, Completion completion) {
    if (!button)
        return;
    cancel(button.get());
    button->setBackgroundImage(std::move(placeholder), state);
    load(
        button.get(), button, url,
        [state](View& v, std::shared_ptr<Image> image) {
            static_cast<Button&>(v).setBackgroundImage(std::move(image), state);
        },
        std::move(completion));
}

} // namespace ui
