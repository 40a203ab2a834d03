#include "platform/ui/Render.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>

namespace ui {

namespace {

void drawLayerTree(cairo_t* cr, const Layer& layer, View* view);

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
    if (!bg.isClear()) {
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
    if (layer.contents())
        drawImage(cr, *layer.contents(), b, ContentMode::ScaleToFill);
    if (cairo_surface_t* backing = layer.backingStore()) {
        cairo_set_source_surface(cr, backing, 0, 0);
        cairo_paint(cr);
    }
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
    if (layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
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
    if (group)
        cairo_push_group(cr);
    drawBody(cr, layer, view);
    if (group) {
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

} // namespace

std::shared_ptr<Image> renderImage(View& view, double scale) {
    if (scale <= 0)
        scale = Screen::scale();
    view.layoutAndDisplayIfNeeded();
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
        if (group)
            cairo_push_group(cr);
        drawBody(cr, layer, &view);
        if (group) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, std::max(0.0, layer.opacity()));
        }
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->surface());
    return image;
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
