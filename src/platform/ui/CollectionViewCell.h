#pragma once

#include "platform/ui/CollectionReusableView.h"
#include "platform/ui/ListCell.h"

#include <memory>
#include <vector>

namespace ui {

class CollectionView;

// An item of a collection view. Its subviews go into contentView; a selected background view, when set, shows
// behind it while the cell is selected or highlighted. A tap that no control or gesture takes selects the item.
class CollectionViewCell : public ListCell<CollectionReusableView> {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void prepareForReuse() override;
    // The collection that shows the cell now.
    CollectionView* collectionView() const;

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;

protected:
    void showTouchHighlight(bool on) override { setHighlighted(on); }

private:
    void attachParts();
    void updateBackgrounds();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace ui
