#include "platform/ui/Render.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VideoLayer.h"
#include "platform/ui/View.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>

namespace ui {

namespace {

void drawLayerTree(cairo_t* cr, const Layer& layer, View* view);

// A drawing split at the one video layer: the pass for what lies under the picture draws until it reaches the
// layer, the pass for what lies over it draws only after. Both walk the whole tree, so clips and transforms are
// the same as in a whole drawing.
struct SplitPass {
    enum Part { Under, Over } part = Under;
    bool reached = false;
    int videos = 0;
    int groups = 0;     // opacity groups and masks open around the current layer
    bool splits = true; // the picture can be put in afterwards without changing the result
    std::shared_ptr<const VideoLayer> video;
    Rect bounds, clip; // in pixels
};
SplitPass* splitPass = nullptr; // the main thread's drawing in progress, if split

bool drawing() {
    if (!splitPass)
        return true;
    return splitPass->part == SplitPass::Under ? !splitPass->reached : splitPass->reached;
}

// The video layer's place in pixels, when a plain rectangle: only scaling and moving between it and the picture,
// and only rectangular clips around it.
void noteVideo(cairo_t* cr, const VideoLayer& video) {
    SplitPass& pass = *splitPass;
    if (pass.reached) {
        ++pass.videos;
        pass.splits = false; // a second picture: the drawing is not split
        return;
    }
    pass.reached = true;
    if (pass.part == SplitPass::Over)
        return;
    ++pass.videos;
    pass.video = std::static_pointer_cast<const VideoLayer>(video.shared_from_this());
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (pass.groups > 0 || m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) {
        pass.splits = false;
        return;
    }
    Rect b = video.bounds();
    double x0 = b.x(), y0 = b.y(), x1 = b.x() + b.width(), y1 = b.y() + b.height();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    pass.bounds = {x0, y0, x1 - x0, y1 - y0};
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_clip(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list->status != CAIRO_STATUS_SUCCESS || list->num_rectangles > 1) {
        pass.splits = false;
    } else if (list->num_rectangles == 0) {
        pass.clip = {x0, y0, 0, 0};
    } else {
        const cairo_rectangle_t& r = list->rectangles[0];
        double cx0 = r.x, cy0 = r.y, cx1 = r.x + r.width, cy1 = r.y + r.height;
        cairo_user_to_device(cr, &cx0, &cy0);
        cairo_user_to_device(cr, &cx1, &cy1);
        pass.clip = {cx0, cy0, cx1 - cx0, cy1 - cy0};
    }
    cairo_rectangle_list_destroy(list);
    cairo_restore(cr);
}

// Moves cr from the superlayer's space into the layer's bounds space.
void enterLayer(cairo_t* cr, const Layer& layer) {
    Point p = layer.position();
    Rect b = layer.bounds();
    cairo_translate(cr, p.x, p.y);
    Transform t = layer.transform();
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -b.width() / 2 - b.x(), -b.height() / 2 - b.y());
}

void drawBody(cairo_t* cr, const Layer& layer, View* view) {
    Rect b = layer.bounds();
    Color bg = layer.backgroundColor();
    if (!bg.isClear() && drawing()) {
        cairo_new_path(cr);
        addRoundedRect(cr, b, layer.cornerRadius());
        setSourceColor(cr, bg);
        cairo_fill(cr);
    }
    bool clip = layer.masksToBounds();
    cairo_save(cr);
    if (clip) {
        cairo_new_path(cr);
        addRoundedRect(cr, b, layer.cornerRadius());
        cairo_clip(cr);
    }
    if (layer.contents() && drawing())
        drawImage(cr, *layer.contents(), b, ContentMode::ScaleToFill);
    cairo_surface_t* backing = layer.backingStore();
    if (backing && drawing()) {
        cairo_set_source_surface(cr, backing, 0, 0);
        cairo_paint(cr);
    }
    auto* video = splitPass ? dynamic_cast<const VideoLayer*>(&layer) : nullptr;
    if (video && video->hasFrameSource())
        noteVideo(cr, *video);
    else if (drawing())
        layer.drawContents(cr);
    // A view's own layer may sit in a layer tree without the view being a subview (a picture placed straight
    // onto another layer); it is drawn with the view's content and subviews all the same.
    for (const auto& sub : layer.sublayers())
        drawLayerTree(cr, *sub, sub->hostView());
    if (view) {
        for (const auto& sub : view->subviews())
            drawLayerTree(cr, *sub->layer(), sub.get());
    }
    cairo_restore(cr);
    if (layer.borderWidth() > 0 && !layer.borderColor().isClear() && drawing()) {
        // The border lies inside the bounds, over everything else.
        double w = layer.borderWidth();
        cairo_new_path(cr);
        addRoundedRect(cr, b.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius() - w / 2));
        setSourceColor(cr, layer.borderColor());
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }
}

void drawLayerTree(cairo_t* cr, const Layer& layer, View* view) {
    if (layer.isHidden() || layer.opacity() <= 0)
        return;
    if (view && !view->superview())
        view->layoutAndDisplayIfNeeded(); // not reached by the passes of any view tree
    cairo_save(cr);
    enterLayer(cr, layer);
    bool group = layer.opacity() < 1 || layer.mask();
    if (group) {
        cairo_push_group(cr);
        if (splitPass)
            ++splitPass->groups;
    }
    drawBody(cr, layer, view);
    if (group) {
        if (splitPass)
            --splitPass->groups;
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (layer.mask()) {
            cairo_push_group(cr);
            drawLayerTree(cr, *layer.mask(), nullptr);
            cairo_pattern_t* mask = cairo_pop_group(cr);
            cairo_push_group(cr);
            cairo_set_source(cr, content);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
            cairo_pattern_destroy(content);
            content = cairo_pop_group(cr);
        }
        cairo_set_source(cr, content);
        cairo_paint_with_alpha(cr, std::min(1.0, layer.opacity()));
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

std::shared_ptr<Image> drawView(View& view, double scale) {
    Rect b = view.bounds();
    Size points{std::max(1.0, b.width()), std::max(1.0, b.height())};
    auto image = Image::solid(Color::clear(), points, scale);
    cairo_t* cr = cairo_create(image->surface());
    cairo_scale(cr, double(image->pixelWidth()) / points.width, double(image->pixelHeight()) / points.height);
    // The view itself is drawn in place, untransformed, filling the picture.
    const Layer& layer = *view.layer();
    if (!layer.isHidden()) {
        cairo_translate(cr, -b.x(), -b.y());
        bool group = layer.opacity() < 1;
        if (group) {
            cairo_push_group(cr);
            if (splitPass)
                ++splitPass->groups;
        }
        drawBody(cr, layer, &view);
        if (group) {
            if (splitPass)
                --splitPass->groups;
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, std::max(0.0, layer.opacity()));
        }
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->surface());
    return image;
}

} // namespace

std::shared_ptr<Image> renderImage(View& view, double scale) {
    if (scale <= 0)
        scale = Screen::scale();
    view.layoutAndDisplayIfNeeded();
    return drawView(view, scale);
}

LayeredRender renderLayered(View& view, double scale) {
    if (scale <= 0)
        scale = Screen::scale();
    view.layoutAndDisplayIfNeeded();
    LayeredRender out;
    SplitPass under;
    splitPass = &under;
    out.below = drawView(view, scale);
    splitPass = nullptr;
    if (under.videos == 0)
        return out; // nothing to put in: the first pass drew everything
    out.picture = true;
    if (!under.splits) {
        out.below = drawView(view, scale);
        return out;
    }
    SplitPass over;
    over.part = SplitPass::Over;
    splitPass = &over;
    out.above = drawView(view, scale);
    splitPass = nullptr;
    out.video = under.video;
    out.videoBounds = under.bounds;
    out.videoClip = under.clip;
    return out;
}

bool render(View& view, const std::string& pngPath, double scale) {
    auto image = renderImage(view, scale);
    std::error_code ec;
    auto parent = std::filesystem::path(pngPath).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    return image && image->writePng(pngPath);
}

} // namespace ui
