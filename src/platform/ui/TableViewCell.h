#pragma once

#include "platform/ui/ListCell.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

// One row of a table. Its subviews go into contentView; the built-in labels and picture are made on first use
// and placed by the style: Default (a text at the left), Value1 (text left, detail right), Value2 (a small
// detail-coloured text, then the detail) and Subtitle (text over detail). An accessory sits at the right.
// A tap on the row (one that no control or gesture takes) selects it through its table.
class TableViewCell : public ListCell<View> {
public:
    static constexpr double kDefaultHeight = 44;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    // Nothing for the Default style, which has no detail.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessory accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessory type);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s, setNeedsDisplay(); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset) { separatorInset_ = inset, setNeedsDisplay(); }
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(const EdgeInsets& margins) { layoutMargins_ = margins, setNeedsLayout(); }

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

    // The table that shows the cell now.
    TableView* tableView() const;

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void draw(cairo_t* cr, const Rect& rect) override;

protected:
    bool highlightsOnTouch() const override;
    void showTouchHighlight(bool on) override { setHighlighted(on); }

private:
    friend class TableView;
    double accessoryWidth() const;
    void addPart(const std::shared_ptr<View>& part);
    void attachParts();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessory accessoryType_ = TableViewCellAccessory::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> builtInAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    EdgeInsets layoutMargins_{8, 15, 8, 15};
    bool showsSeparator_ = false;
    Color separatorColor_ = Color::rgb255(200, 199, 204);
    std::vector<std::shared_ptr<View>> pendingParts_;
};

} // namespace ui
