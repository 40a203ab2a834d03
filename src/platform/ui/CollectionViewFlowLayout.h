#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

#include <string>
#include <vector>

namespace ui {

class CollectionView;

enum class ScrollDirection { Vertical, Horizontal };

// Where one cell, header or footer goes.
struct CollectionLayoutAttributes {
    enum class Kind { Cell, Header, Footer };
    Kind kind = Kind::Cell;
    IndexPath indexPath;
    Rect frame;
};

// Lines of items: each section starts a new line after its header and inset; items fill a line left to right
// (top to bottom for horizontal scrolling) with at least the inter-item spacing, a line that has no room for
// the next item ends, and lines follow each other at the line spacing. Items of different heights in one line
// are centred on it. Sizes, insets and spacings come from the collection's delegate when it answers, else
// from here.
class CollectionViewFlowLayout {
public:
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;
    Size footerReferenceSize;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;

    // Computes every item's place for the collection's current data and width (height when horizontal).
    void prepare(CollectionView& collection);
    const std::vector<CollectionLayoutAttributes>& attributes() const { return attributes_; }
    Size contentSize() const { return contentSize_; }
    const CollectionLayoutAttributes* attributesFor(CollectionLayoutAttributes::Kind kind, const IndexPath& ip) const;

private:
    std::vector<CollectionLayoutAttributes> attributes_;
    Size contentSize_;
};

} // namespace ui
