/*
 * Computes the frames of every section's header, cells and footer in one pass, and stores them
 * together with the content size. The work uses two axes: "main" runs along a line and "cross"
 * runs along the scrolling. The place lambda maps them back to x and y for the scroll direction.
 * For each section, the delegate's answers override the layout's own properties. Items gather into
 * a line until the next one would overflow, and flush then gives them their frames. attributes and
 * attributesFor only read the stored results, so prepare must run again after the data or the size
 * changes.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace ui {

void CollectionViewFlowLayout::prepare(CollectionView& collection) {
    // Results from the previous prepare are thrown away, so an empty collection leaves no
    // attributes and a content size of zero length.
    attributes_.clear();
    auto d = collection.delegate();
    bool vertical = scrollDirection == ScrollDirection::Vertical;
    // "main" runs along a line (across the scrolling), "cross" along the scrolling.
    double extent = vertical ? collection.width() : collection.height();
    // Scrolling vertically, main 10 and cross 20 give a frame at x 10, y 20. Scrolling
    // horizontally, the same numbers give x 20, y 10.
    auto place = [&](double mainPos, double crossPos, double mainLen, double crossLen) {
        return vertical ? Rect{mainPos, crossPos, mainLen, crossLen} : Rect{crossPos, mainPos, crossLen, mainLen};
    };
    // A running offset along the scrolling across all sections; at the end it is the content
    // length.
    double cross = 0;
    for (int s = 0; s < collection.numberOfSections(); ++s) {
        EdgeInsets in = sectionInset;
        double lineSpacing = minimumLineSpacing, itemSpacing = minimumInteritemSpacing;
        Size header = headerReferenceSize, footer = footerReferenceSize;
        if (d) {
            in = d->insetForSectionAtIndex(collection, s).value_or(in);
            lineSpacing = d->minimumLineSpacingForSectionAtIndex(collection, s).value_or(lineSpacing);
            itemSpacing = d->minimumInteritemSpacingForSectionAtIndex(collection, s).value_or(itemSpacing);
            header = d->referenceSizeForHeaderInSection(collection, s).value_or(header);
            footer = d->referenceSizeForFooterInSection(collection, s).value_or(footer);
        }
        double mainStart = vertical ? in.left : in.top, mainEnd = vertical ? in.right : in.bottom;
        double crossStart = vertical ? in.top : in.left, crossEnd = vertical ? in.bottom : in.right;
        double headerLen = vertical ? header.height : header.width;
        // A header takes up space only when its length is positive. It spans the full extent,
        // ignoring the section inset.
        if (headerLen > 0) {
            attributes_.push_back(
                {CollectionLayoutAttributes::Kind::Header, {s, 0}, place(0, cross, extent, headerLen)});
            cross += headerLen;
        }
        cross += crossStart;
        int count = collection.numberOfItemsInSection(s);
        // The far edge that items may reach along a line.
        double limit = extent - mainEnd;
        std::vector<std::pair<int, Size>> line;
        bool anyLine = false;
        auto flush = [&] {
            if (line.empty())
                return;
            double thickness = 0;
            for (auto& [i, size] : line)
                thickness = std::max(thickness, vertical ? size.height : size.width);
            // anyLine is reset for each section, so line spacing only goes between lines of the
            // same section.
            if (anyLine)
                cross += lineSpacing;
            double pos = mainStart;
            for (auto& [i, size] : line) {
                double mainLen = vertical ? size.width : size.height, crossLen = vertical ? size.height : size.width;
                attributes_.push_back({CollectionLayoutAttributes::Kind::Cell,
                                       {s, i},
                                       place(pos, cross + (thickness - crossLen) / 2, mainLen, crossLen)});
                // Items are packed from the start of the line at the inter-item spacing. Space
                // left over at the end of a line stays empty.
                pos += mainLen + itemSpacing;
            }
            cross += thickness;
            anyLine = true;
            line.clear();
        };
        double used = mainStart;
        for (int i = 0; i < count; ++i) {
            Size size = itemSize;
            if (d)
                size = d->sizeForItemAtIndexPath(collection, {s, i}).value_or(size);
            double mainLen = vertical ? size.width : size.height;
            // Half a point of slack, so sizes computed as fractions of the width still fit their line.
            if (!line.empty() && used + itemSpacing + mainLen > limit + 0.5) {
                flush();
                used = mainStart;
            }
            // Spacing is counted only between items, never before the first one of a line.
            used += (line.empty() ? 0 : itemSpacing) + mainLen;
            line.push_back({i, size});
        }
        // Places the last line, which may be only partly full.
        flush();
        cross += crossEnd;
        double footerLen = vertical ? footer.height : footer.width;
        if (footerLen > 0) {
            attributes_.push_back(
                {CollectionLayoutAttributes::Kind::Footer, {s, 0}, place(0, cross, extent, footerLen)});
            cross += footerLen;
        }
    }
    // The extent lies across the scrolling and the accumulated cross length lies along it.
    contentSize_ = vertical ? Size{extent, cross} : Size{cross, extent};
}

const CollectionLayoutAttributes* CollectionViewFlowLayout::attributesFor(CollectionLayoutAttributes::Kind kind,
                                                                          const IndexPath& ip) const {
    // A linear search that returns the first match, or null when nothing matches. Headers and
    // footers are stored with item 0.
    for (auto& a : attributes_)
        if (a.kind == kind && a.indexPath == ip)
            return &a;
    return nullptr;
}

} // namespace ui
