/*
 * Tests the toolkit's controls by driving them the way a user would, through taps, pans, typed
 * text and the return key, and then checking frames, events, notifications and rendered pixels.
 * Every test runs against a manual clock and a fresh 375x667 window, so time moves only when the
 * main loop is advanced or run until idle. The fixture resets the main loop, keyboard and first
 * responder before each test and again on teardown, so no focus, pending loop work or observer
 * carries over to the next test. Pixel checks render at scale 1, so a pixel coordinate equals a
 * point.
 */
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GrowingTextView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Render.h"
#include "platform/ui/RollingDigitsLabel.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace {

// Shared fixture: every test gets the same clean singletons and a phone-sized window to host the
// views it taps.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A manual clock starting at 1000.0 keeps animations and keyboard timing still until a
        // test calls advance on the main loop.
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
        ui::Keyboard::reset();
        ui::Responder::clearFirstResponder();
        // The 375x667 window fixes the keyboard frames seen later: shown, the keyboard ends at y
        // 451; hidden, at the window's bottom, 667.
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    }
    void TearDown() override {
        ui::Responder::clearFirstResponder();
        // Tests register keyboard observers with this as the owner, and their callbacks capture
        // test locals; removing them here keeps a later post from calling into a finished test.
        rt::NotificationCenter::instance().removeObserver(this);
        window.reset();
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(ControlsTest, ButtonStatesFallBackToNormal) {
    auto b = ui::Button::create();
    auto play = ui::Image::named("full_play");
    auto pause = ui::Image::named("full_pause");
    ASSERT_TRUE(play && pause);
    b->setImage(play);
    b->setImage(pause, ui::StateSelected);
    b->setTitle("立即预约");
    b->setTitle("取消预约", ui::StateSelected);
    b->setTitleColor(ui::Color::white());
    b->setTitleColor(ui::Color::fromHex("#050505"), ui::StateSelected);
    b->setTitleColor(ui::Color::gray(), ui::StateHighlighted);

    struct Case {
        bool selected, highlighted, enabled;
        std::shared_ptr<ui::Image> image;
        std::string title;
        ui::Color color;
    };
    // Only normal and selected images, titles and colours are set, plus a highlighted colour, so
    // each row shows which state's value wins when several flags are on.
    const Case cases[] = {
        {false, false, true, play, "立即预约", ui::Color::white()},
        {true, false, true, pause, "取消预约", ui::Color::fromHex("#050505")},
        {false, true, true, play, "立即预约", ui::Color::gray()},
        {true, true, true, pause, "取消预约", ui::Color::fromHex("#050505")}, // selected outranks highlighted
        {false, false, false, play, "立即预约", ui::Color::white()},          // nothing for disabled: normal
    };
    // Each pass sets all three flags, so no row depends on the state the previous row left behind.
    for (const auto& c : cases) {
        b->setEnabled(c.enabled);
        b->setSelected(c.selected);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->currentImage(), c.image);
        EXPECT_EQ(b->currentTitle(), c.title);
        // Checking the label, not just currentTitle, proves a state change updates the subviews at
        // once, without waiting for layout.
        EXPECT_EQ(b->titleLabel()->text(), c.title);
        EXPECT_EQ(b->titleLabel()->textColor(), c.color);
        EXPECT_EQ(b->imageView()->image(), c.image);
    }

    // Image left of title, centred together inside the content insets.
    b->setEnabled(true);
    b->setSelected(false);
    b->setFrame({0, 0, 200, 50});
    b->layoutIfNeeded();
    ui::Rect img = b->imageView()->frame(), title = b->titleLabel()->frame();
    // The test expects the image view sized to the picture, 36 points wide, with the title
    // starting exactly where it ends.
    EXPECT_EQ(img.width(), 36);
    EXPECT_DOUBLE_EQ(img.maxX(), title.minX());
    // The image and title are centred as one block, so the midpoint of the image's left edge and
    // the title's right edge is 100, half the 200-point width.
    EXPECT_NEAR((img.minX() + title.maxX()) / 2, 100, 1e-9);
}

// Title and image insets move each view inside the content rectangle, as the phone does: by half an inset
// when centred, by all of it against an edge; measured sizes never shrink below what the title needs.
TEST_F(ControlsTest, ButtonInsetsMoveTitleAndImageInsideTheContentRectangle) {
    auto b = ui::Button::create();
    b->setImage(ui::Image::solid(ui::Color::red(), {20, 20}));
    b->setTitle("加载出错");
    const ui::Size t = b->titleLabel()->intrinsicContentSize();
    ASSERT_GT(t.width, 0);
    ASSERT_GT(t.height, 0);
    // The solid picture is 20x20, so in the 60-point-high bounds it sits at y 20 when centred, 30
    // minus half its height.
    const double iw = 20, ih = 20;
    struct Case {
        const char* name;
        ui::ContentHorizontalAlignment align;
        ui::EdgeInsets title, image;
        ui::Rect wantImage, wantTitle; // computed from the bounds {0, 0, 200, 60}
    };
    // The image and title are centred as a pair; for a title 68 points wide, pair is 88 and left
    // is 100 - 44 = 56.
    const double pair = iw + t.width, left = 100 - pair / 2;
    const Case cases[] = {
        {"no insets",
         ui::ContentHorizontalAlignment::Center,
         {},
         {},
         {left, 20, iw, ih},
         {left + iw, 30 - t.height / 2, t.width, t.height}},
        // The usual way to stack the image over its title.
        {"stacked",
         ui::ContentHorizontalAlignment::Center,
         {0, -iw, -ih, 0},
         {-t.height, 0, 0, -t.width},
         {100 - iw / 2, 30 - t.height / 2 - ih / 2, iw, ih},
         {100 - t.width / 2, 30 + ih / 2 - t.height / 2, t.width, t.height}},
        // A top inset larger than the title: the title moves down by half of it and keeps its height.
        {"deep top",
         ui::ContentHorizontalAlignment::Center,
         {50, 0, 0, 0},
         {},
         {left, 20, iw, ih},
         {left + iw, 55 - t.height / 2, t.width, t.height}},
        {"left edge",
         ui::ContentHorizontalAlignment::Left,
         {0, 10, 0, 0},
         {0, 4, 0, 0},
         {4, 20, iw, ih},
         {10 + iw, 30 - t.height / 2, t.width, t.height}},
        {"right edge",
         ui::ContentHorizontalAlignment::Right,
         {0, 0, 0, 6},
         {},
         {200 - pair, 20, iw, ih},
         {194 - t.width, 30 - t.height / 2, t.width, t.height}},
    };
    // The frame is set once; each case overwrites the alignment and both insets, so the cases do
    // not depend on their order.
    b->setFrame({0, 0, 200, 60});
    for (const auto& c : cases) {
        b->setContentHorizontalAlignment(c.align);
        b->setTitleEdgeInsets(c.title);
        b->setImageEdgeInsets(c.image);
        b->layoutIfNeeded();
        // Half-inset arithmetic gives fractional coordinates, so frames are compared with a small
        // tolerance rather than exactly.
        auto near = [](const ui::Rect& a, const ui::Rect& e) {
            return std::abs(a.x() - e.x()) < 1e-6 && std::abs(a.y() - e.y()) < 1e-6 &&
                   std::abs(a.width() - e.width()) < 1e-6 && std::abs(a.height() - e.height()) < 1e-6;
        };
        ui::Rect img = b->imageView()->frame(), title = b->titleLabel()->frame();
        EXPECT_TRUE(near(img, c.wantImage))
            << c.name << ": image at " << img.x() << "," << img.y() << " " << img.width() << "x" << img.height();
        EXPECT_TRUE(near(title, c.wantTitle)) << c.name << ": title at " << title.x() << "," << title.y() << " "
                                              << title.width() << "x" << title.height();
    }
}

// Counts tintColorDidChange calls, so the tint test can prove a call arrives only when the
// effective tint really changes.
class TintProbe : public ui::View {
public:
    void tintColorDidChange() override { ++told; }
    int told = 0;
};

// A title of two lines: the shorter line starts where the longer one does, unless the label is told to centre.
TEST_F(ControlsTest, AButtonsTitleLinesKeepTheLabelsAlignment) {
    struct Case {
        // An empty alignment leaves the label's own default in place; the second case asks for
        // centring.
        std::optional<ui::TextAlignment> alignment;
        bool shortLineCentred;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{ui::TextAlignment::Center, true}}) {
        SCOPED_TRACE(c.shortLineCentred ? "centred" : "natural");
        auto b = ui::Button::create();
        b->setFrame({0, 0, 240, 90});
        b->setBackgroundColor(ui::Color::white());
        b->titleLabel()->setFont(ui::Font::systemFont(20));
        b->titleLabel()->setNumberOfLines(0);
        if (c.alignment)
            b->titleLabel()->setTextAlignment(*c.alignment);
        b->setTitleColor(ui::Color::black());
        // Two lines: seven characters, then a single one, so the lines differ in length by six
        // characters.
        b->setTitle("一二三四五六七\n八");
        auto picture = ui::renderImage(*b, 1);
        // The leftmost ink of the upper and of the lower half of the title.
        ui::Rect title = b->titleLabel()->frame();
        // Scans columns from the left and returns the first x that has a pixel with red below 0.5
        // (dark ink on the white background) in the given rows, or -1 if the rows are blank.
        auto leftmost = [&](double fromY, double toY) {
            for (int x = 0; x < picture->pixelWidth(); ++x)
                for (int y = int(fromY); y < int(toY); ++y)
                    if (auto px = picture->pixelAt(x, y); px.r < 0.5)
                        return x;
            return -1;
        };
        // The upper half of the title frame holds the long line and the lower half holds the short
        // one.
        int first = leftmost(title.minY(), title.midY()), second = leftmost(title.midY(), title.maxY());
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        EXPECT_NEAR(title.midX(), 120, 1) << "the title block is centred in the button either way";
        // At 20 points a single character is about 20 wide, so when centred its ink starts about
        // 10 points left of the title's middle.
        if (c.shortLineCentred)
            EXPECT_NEAR(second, title.midX() - 10, 3);
        else
            EXPECT_NEAR(second, first, 2);
    }
}

TEST_F(ControlsTest, TintIsInheritedAndColoursCheckMarksAndBarPictures) {
    // The tint a view reports when neither it nor any ancestor has set one.
    const ui::Color systemBlue = ui::Color::rgb(0, 122 / 255.0, 1);
    auto root = std::make_shared<ui::View>();
    auto mid = std::make_shared<ui::View>();
    auto leaf = std::make_shared<TintProbe>();
    root->addSubview(mid);
    mid->addSubview(leaf);
    EXPECT_EQ(leaf->tintColor(), systemBlue);
    EXPECT_EQ(leaf->told, 0);

    struct Step {
        const char* what;
        std::function<void()> change;
        ui::Color tint;
        int told;
    };
    // The steps run in order and build on each other; told is a running total that rises only when
    // the leaf's effective tint changes.
    const Step steps[] = {
        {"root tint", [&] { root->setTintColor(ui::Color::red()); }, ui::Color::red(), 1},
        {"nearer tint wins", [&] { mid->setTintColor(ui::Color::green()); }, ui::Color::green(), 2},
        {"hidden by the nearer", [&] { root->setTintColor(ui::Color::blue()); }, ui::Color::green(), 2},
        {"moved under root", [&] { root->addSubview(leaf); }, ui::Color::blue(), 3},
        {"same tint again", [&] { root->setTintColor(ui::Color::blue()); }, ui::Color::blue(), 3},
        {"unset", [&] { root->setTintColor(std::nullopt); }, systemBlue, 4},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(leaf->tintColor(), step.tint) << step.what;
        EXPECT_EQ(leaf->told, step.told) << step.what;
    }

    // A check mark is drawn in its cell's tint, and redrawn when it changes.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    cell->setFrame({0, 0, 320, 44});
    cell->setBackgroundColor(ui::Color::black());
    cell->setAccessoryType(ui::TableViewCellAccessory::Checkmark);
    // Looks only at the strip from x 270 to 320 where the accessory sits, collecting opaque pixels
    // that are bright in red or blue; the black background passes neither test, so only the mark's
    // colours are named.
    auto markColours = [&] {
        auto picture = ui::renderImage(*cell, 1);
        std::set<std::string> seen;
        for (int y = 0; y < 44; ++y)
            for (int x = 270; x < 320; ++x)
                if (auto c = picture->pixelAt(x, y); c.a > 0.9 && (c.r > 0.9 || c.b > 0.9))
                    seen.insert(c.r > 0.9 && c.g > 0.9 ? "white" : c.b > 0.9 && c.r < 0.1 ? "blue" : "other");
        return seen;
    };
    // With no tint set anywhere, the mark takes the default blue; after the cell's own tint is
    // set, only white remains.
    EXPECT_EQ(markColours(), std::set<std::string>{"blue"});
    cell->setTintColor(ui::Color::white());
    EXPECT_EQ(markColours(), std::set<std::string>{"white"});

    // A bar item's picture takes the item's tint, else the bar's.
    auto bar = std::make_shared<ui::NavigationBar>();
    bar->setFrame({0, 20, 375, 44});
    ui::NavigationItem item;
    // The picture is solid red, so any other colour found in a bar button's image shows that the
    // tint replaced the picture's colour.
    auto shape = ui::Image::solid(ui::Color::red(), {20, 20});
    auto tinted = ui::BarButtonItem::withImage(shape, ui::BarButtonItemStyle::Bordered);
    tinted->tintColor = ui::Color::fromHex("#656565");
    item.setRightBarButtonItem(tinted);
    item.setLeftBarButtonItem(ui::BarButtonItem::withImage(shape));
    bar->showItem(&item, false);
    // Before the bar has a tint, the untinted left item takes the default blue; alpha is forced to
    // 1 so that only the colour is compared.
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Button>(bar->leftView())->currentImage()->pixelAt(10, 10).withAlpha(1),
              systemBlue);
    // Setting the bar's tint recolours the left item but not the right one, which keeps its own
    // grey.
    bar->setTintColor(ui::Color::white());
    // Returns null for a view that is not a button, so the ASSERT below fails instead of
    // dereferencing a bad cast.
    auto pictureOf = [](const std::shared_ptr<ui::View>& v) {
        auto button = std::dynamic_pointer_cast<ui::Button>(v);
        return button ? button->currentImage() : nullptr;
    };
    ASSERT_TRUE(pictureOf(bar->rightView()) && pictureOf(bar->leftView()));
    EXPECT_EQ(pictureOf(bar->rightView())->pixelAt(10, 10).withAlpha(1), ui::Color::fromHex("#656565"));
    EXPECT_EQ(pictureOf(bar->leftView())->pixelAt(10, 10), ui::Color::white());
}

class FieldDelegate : public ui::TextFieldDelegate {
public:
    // Logs location:replacement for every proposed change, including the ones it refuses, so the
    // test can check exactly when the field asked.
    bool textFieldShouldChangeCharacters(ui::TextField& f, size_t location, size_t, const std::string& s) override {
        asked.push_back(std::to_string(location) + ":" + s);
        // Allows the change only if the result stays at 11 bytes or fewer and the replacement is
        // all digits; a delete passes an empty string, which meets both conditions.
        return f.text().size() + s.size() <= 11 && s.find_first_not_of("0123456789") == std::string::npos;
    }
    bool textFieldShouldReturn(ui::TextField&) override {
        ++returns;
        return true;
    }
    std::vector<std::string> asked;
    int returns = 0;
};

TEST_F(ControlsTest, TextFieldTypingAsksTheDelegateAndMovesTheKeyboard) {
    std::vector<std::string> notes;
    auto& center = rt::NotificationCenter::instance();
    // Records each keyboard show or hide together with the y of the keyboard's final frame, in the
    // order they are posted.
    for (const char* name : {ui::Keyboard::kWillShowNotification, ui::Keyboard::kWillHideNotification})
        center.addObserver(this, name, [&notes](const rt::Notification& n) {
            ui::Rect end = ui::Keyboard::frameFrom(n.userInfo, "frameEnd");
            notes.push_back(n.name + " " + std::to_string(int(end.y())));
        });
    auto phone = std::make_shared<ui::TextField>(ui::Rect{16, 15, 343, 40});
    auto code = std::make_shared<ui::TextField>(ui::Rect{16, 65, 200, 40});
    phone->setPlaceholder("请输入手机号");
    phone->keyboardType = ui::KeyboardType::NumberPad;
    window->addSubview(phone);
    window->addSubview(code);
    auto delegate = std::make_shared<FieldDelegate>();
    phone->setDelegate(delegate);
    std::vector<std::string> events;
    phone->addTarget([&](ui::Control&) { events.push_back("changed"); }, ui::EditingChanged);
    phone->addTarget([&](ui::Control&) { events.push_back("began"); }, ui::EditingDidBegin);
    phone->addTarget([&](ui::Control&) { events.push_back("ended"); }, ui::EditingDidEnd);

    // The field is not first responder yet, so the text is refused and the delegate is never
    // asked.
    EXPECT_FALSE(phone->insertText("1")); // not focused: typing goes nowhere
    ui::TouchSimulator touch(window);
    touch.tap(phone);
    EXPECT_TRUE(phone->isEditing());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_TRUE(phone->insertText("1380013"));
    EXPECT_FALSE(phone->insertText("a"));
    EXPECT_TRUE(phone->insertText("8000"));
    // 1380013 plus 8000 makes 11 digits; one more would make 12, above the delegate's limit.
    EXPECT_FALSE(phone->insertText("1")); // the twelfth digit is refused
    phone->deleteBackward();
    EXPECT_EQ(phone->text(), "1380013800");
    // Each location is the current length: the refused a and 1 are still asked, at 7 and 11, and
    // the delete is asked at 10 with an empty replacement.
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"0:1380013", "7:a", "7:8000", "11:1", "10:"}));
    phone->pressReturn();
    EXPECT_EQ(delegate->returns, 1);
    // The delegate allows the return, but editing goes on because no target is registered for
    // ending on exit.
    EXPECT_TRUE(phone->isEditing()); // nothing listens for end-on-exit

    // Moving the focus to another field keeps the keyboard up; ending editing on the window drops it.
    touch.tap(code);
    // Lets work queued by the focus change run before the keyboard and the new field are checked.
    rt::MainLoop::instance().runUntilIdle();
    EXPECT_TRUE(code->isEditing());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_TRUE(window->endEditing(true));
    rt::MainLoop::instance().runUntilIdle();
    EXPECT_FALSE(ui::Keyboard::isVisible());
    // Three changes: two accepted inserts and one delete; refused inserts send none. The phone's
    // editing ends once, when focus moves to code.
    EXPECT_EQ(events, (std::vector<std::string>{"began", "changed", "changed", "changed", "ended"}));
    // One will-show per field that takes focus; 451 is 667 minus a 216-point keyboard, and a
    // hidden keyboard ends at 667.
    EXPECT_EQ(notes, (std::vector<std::string>{"KeyboardWillShowNotification 451", "KeyboardWillShowNotification 451",
                                               "KeyboardWillHideNotification 667"}));
}

TEST_F(ControlsTest, OneDeleteRemovesOneCharacterAsAPersonSeesItAndTheLengthCountsThem) {
    const struct {
        const char* name;
        std::string character;
    } cases[] = {
        {"flag", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"},      // two regional indicators
        {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}, // a thumb and its modifier
        {"combining accent", "e\xCC\x81"},                 // e + U+0301
        {"joined family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        {"line end", "\r\n"},
        {"Chinese", "\xE4\xB8\xAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three characters as a person sees them: a, the cluster, b, however many bytes the
        // cluster takes.
        const std::string text = "a" + c.character + "b";
        EXPECT_EQ(ui::characterCount(text), 3u);
        // Character 2 is the final b, so its byte offset is one less than the byte length of the
        // text.
        EXPECT_EQ(ui::byteOffsetOfCharacter(text, 2), text.size() - 1);
        // An index past the end gives the text's byte length.
        EXPECT_EQ(ui::byteOffsetOfCharacter(text, 9), text.size());

        auto field = std::make_shared<ui::TextField>(ui::Rect{16, 15, 343, 40});
        // maxLength counts characters, so a plus the cluster fills the field even though the
        // cluster alone is several bytes.
        field->maxLength = 2;
        auto view = std::make_shared<ui::TextView>(ui::Rect{16, 65, 343, 80});
        window->addSubview(field);
        window->addSubview(view);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(field->insertText("a" + c.character));
        EXPECT_FALSE(field->insertText("b")) << "the field holds two characters";
        // One delete removes the whole cluster, not its last code point or byte.
        field->deleteBackward();
        EXPECT_EQ(field->text(), "a");
        ASSERT_TRUE(view->becomeFirstResponder());
        EXPECT_TRUE(view->insertText(text));
        // Two deletes take away the b and then the whole cluster.
        view->deleteBackward();
        view->deleteBackward();
        EXPECT_EQ(view->text(), "a");
        // The window is shared across cases, so each pair of views is removed before the next case
        // adds its own.
        field->removeFromSuperview();
        view->removeFromSuperview();
    }
}

class GrowDelegate : public ui::GrowingTextViewDelegate {
public:
    // Keeps every height announced before a resize, so the test can match the last one to the
    // final frame.
    void growingTextViewWillChangeHeight(ui::GrowingTextView&, double h) override { heights.push_back(h); }
    // Records the text at each return and returns true, which the test expects to send, close the
    // keyboard and insert nothing.
    bool growingTextViewShouldReturn(ui::GrowingTextView& v) override {
        sent.push_back(v.text());
        return true;
    }
    std::vector<double> heights;
    std::vector<std::string> sent;
};

TEST_F(ControlsTest, GrowingInputGrowsBetweenItsLineLimitsAndSendsOnReturn) {
    auto input = std::make_shared<ui::GrowingTextView>(ui::Rect{11, 5.5, 353, 34});
    input->setFont(ui::Font::named("Helvetica", 15));
    input->placeholder = "我来说两句";
    input->setMinNumberOfLines(1);
    input->setMaxNumberOfLines(6);
    input->setMaxHeight(150);
    window->addSubview(input);
    auto delegate = std::make_shared<GrowDelegate>();
    input->setDelegate(delegate);
    // Sets the empty input to its one-line height; the heights logged so far are cleared so later
    // checks see only growth.
    input->refreshHeight();
    double one = input->frame().height();
    delegate->heights.clear();

    ASSERT_TRUE(input->becomeFirstResponder());
    EXPECT_TRUE(input->internalTextView()->isFirstResponder());
    input->insertText("第一行\n第二行\n第三行");
    double three = input->frame().height();
    EXPECT_GT(three, one * 2);
    ASSERT_FALSE(delegate->heights.empty());
    // The last height announced matches the final frame, so the delegate is told the height the
    // input actually ends at.
    EXPECT_EQ(delegate->heights.back(), three);
    // Ten more lines make thirteen, well past the six-line and 150-point limits.
    for (int i = 0; i < 10; ++i)
        input->insertText("\n更多");
    EXPECT_LE(input->frame().height(), 150); // capped; the text scrolls inside
    EXPECT_TRUE(input->internalTextView()->isScrollEnabled());

    // The return key goes to the delegate: it sends, closes the keyboard, and inserts nothing.
    std::string before = input->text();
    input->pressReturn();
    EXPECT_EQ(delegate->sent, std::vector<std::string>{before});
    EXPECT_EQ(input->text(), before);
    EXPECT_FALSE(input->isFirstResponder());
    input->setText("");
    // Clearing the text brings the input back to exactly its one-line height.
    EXPECT_EQ(input->frame().height(), one);
}

// Whether a rectangle in the text's coordinates lies wholly in what the text view shows now.
bool shows(const ui::TextView& view, const ui::Rect& r) {
    // Only the vertical extent is compared, and the small tolerance accepts a line that ends
    // exactly at an edge.
    ui::Rect seen = view.bounds();
    return r.minY() >= seen.minY() - 1e-9 && r.maxY() <= seen.maxY() + 1e-9;
}

// Rows of the picture with any dark ink, in points from the top.
std::set<int> inkRows(ui::View& view) {
    // Rendered at scale 1, so each pixel row is one point; a row counts once it holds a single
    // opaque dark pixel, and the break skips the rest of that row.
    auto picture = ui::renderImage(view, 1);
    std::set<int> rows;
    for (int y = 0; y < picture->pixelHeight(); ++y)
        for (int x = 0; x < picture->pixelWidth(); ++x)
            if (auto c = picture->pixelAt(x, y); c.a > 0.5 && c.r < 0.4 && c.g < 0.4 && c.b < 0.4) {
                rows.insert(y);
                break;
            }
    return rows;
}

TEST_F(ControlsTest, ATextTallerThanItsViewScrollsToItsLastLine) {
    auto view = std::make_shared<ui::TextView>(ui::Rect{20, 100, 200, 120});
    view->setEditable(false);
    view->setBackgroundColor(ui::Color::white());
    view->setFont(ui::Font::systemFont(15));
    std::string text = "第1行";
    for (int i = 2; i <= 20; ++i)
        text += "\n第" + std::to_string(i) + "行";
    view->setText(text);
    window->addSubview(view);
    window->layoutIfNeeded();

    // Twenty 15-point lines are more than three times the 120-point height, so the last line
    // starts out of view.
    ASSERT_GT(view->contentSize().height, 3 * view->height());
    EXPECT_DOUBLE_EQ(view->contentSize().height, view->contentHeight());
    // Nothing has moved the caret, so it sits at the end of the text, on the last line.
    ui::Rect last = view->caretRect(); // the end of the text: the last line
    EXPECT_FALSE(shows(*view, last));
    auto top = inkRows(*view);
    ASSERT_FALSE(top.empty());
    // The first ink within 15 points of the top shows the view starts unscrolled.
    EXPECT_LT(*top.begin(), 15) << "the first line at the top";

    // A finger pulls the text up until it stops at the end, and the last line shows.
    ui::TouchSimulator finger(window);
    // Eight 90-point pulls, 720 points in all, go past the overflow; the second after each lets
    // any movement settle before the next pull.
    for (int i = 0; i < 8; ++i) {
        finger.pan({120, 200}, {120, 110});
        rt::MainLoop::instance().advance(1);
    }
    EXPECT_DOUBLE_EQ(view->contentOffset().y, view->maxContentOffset().y);
    EXPECT_TRUE(shows(*view, last));
    auto bottom = inkRows(*view);
    ASSERT_FALSE(bottom.empty());
    // The last line's ink ends in the last line-height above an 8-point margin at the bottom.
    EXPECT_GT(*bottom.rbegin(), view->height() - 8 - last.height()) << "the last line drawn at the bottom";
    EXPECT_LE(*bottom.rbegin(), view->height() - 8);

    // Shorter text leaves no empty scroll; with scrolling off a finger moves nothing.
    view->setText("第1行\n第2行\n第3行\n第4行\n第5行\n第6行\n第7行\n第8行");
    // With less text the offset comes back to the new, smaller maximum instead of leaving empty
    // space below the last line.
    EXPECT_DOUBLE_EQ(view->contentOffset().y, view->maxContentOffset().y);
    view->setContentOffset({0, 0});
    view->setScrollEnabled(false);
    finger.pan({120, 200}, {120, 110});
    rt::MainLoop::instance().advance(1);
    // With scrolling off, the same pull leaves the offset at 0.
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 0);
}

TEST_F(ControlsTest, TypingPastTheGrowingInputsCapKeepsTheCaretInView) {
    auto input = std::make_shared<ui::GrowingTextView>(ui::Rect{11, 5.5, 353, 34});
    input->setFont(ui::Font::named("Helvetica", 15));
    input->setMaxNumberOfLines(6);
    input->setMaxHeight(150);
    window->addSubview(input);
    input->refreshHeight();
    auto inner = input->internalTextView();
    ASSERT_TRUE(input->becomeFirstResponder());
    double capped = 0;
    // Every third insert (i = 2, 5, 8, 11) is a line break, the rest are long runs that wrap, so
    // the text passes the cap within a few steps.
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        input->insertText(i % 3 == 2 ? "\n" : "一段很长的意见反馈文字，一直写下去");
        EXPECT_TRUE(shows(*inner, inner->caretRect()));
        // Content taller than the inner view means the input has reached its cap; the height at
        // that point is kept to check against 150.
        if (inner->contentSize().height > inner->height() + 0.01) {
            EXPECT_TRUE(inner->isScrollEnabled());
            capped = input->frame().height();
        }
    }
    ASSERT_GT(capped, 0) << "the text outgrew the input";
    EXPECT_LE(capped, 150);
    EXPECT_DOUBLE_EQ(inner->contentOffset().y, inner->maxContentOffset().y) << "the newest line at the bottom";

    // The caret is drawn where it stands, in the tint colour.
    auto picture = ui::renderImage(*inner, 1);
    // caretRect is in the text's coordinates; subtracting the scroll offset gives its place in the
    // rendered picture.
    ui::Rect caret = inner->caretRect().offsetBy(0, -inner->contentOffset().y);
    // One point right of the caret's x and halfway down it, the pixel should be the caret's own
    // colour.
    ui::Color c = picture->pixelAt(int(caret.x() + 1), int(caret.midY())), tint = inner->tintColor();
    EXPECT_NEAR(c.r, tint.r, 0.02);
    EXPECT_NEAR(c.g, tint.g, 0.02);
    EXPECT_NEAR(c.b, tint.b, 0.02);

    // Scrolled back to the start, the next letter brings the caret back into view.
    inner->setContentOffset({0, 0});
    // Typing scrolls the caret back into view even though the text was scrolled to the start just
    // before.
    input->insertText("。");
    EXPECT_TRUE(shows(*inner, inner->caretRect()));
    // Deleting back to one line lets the input shrink and the text rest at the top.
    while (!input->text().empty())
        input->deleteBackward();
    // At one line the input shrinks back, so nothing scrolls and the offset returns to 0.
    EXPECT_DOUBLE_EQ(inner->contentOffset().y, 0);
    EXPECT_FALSE(inner->isScrollEnabled());
}

TEST_F(ControlsTest, SliderFollowsTheDragContinuously) {
    auto slider = std::make_shared<ui::Slider>(ui::Rect{20, 100, 228, 31});
    window->addSubview(slider);
    std::vector<double> values;
    // Logs the slider's value on every ValueChanged, to show how many updates one drag produces.
    slider->addTarget([&](ui::Control& c) { values.push_back(static_cast<ui::Slider&>(c).value()); }, ui::ValueChanged);
    ui::TouchSimulator touch(window);
    // The track runs from x = 34 to x = 234 in the window (thumb half-width inside each end).
    touch.pan({34, 115}, {234, 115}, 4, 0.2);
    EXPECT_EQ(values, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    // 7 is above the maximum and is clamped to 1.0.
    slider->setValue(7);
    EXPECT_EQ(slider->value(), 1.0);
    slider->isContinuous = false;
    values.clear();
    // With continuous updates off, only the value at the end of the drag is reported: (84 - 34) /
    // 200 = 0.25.
    touch.pan({234, 115}, {84, 115}, 3, 0.2);
    EXPECT_EQ(values, std::vector<double>{0.25});
}

TEST_F(ControlsTest, PageDotsFollowTheirAlignmentAndGap) {
    using Alignment = ui::PageControl::Alignment;
    struct Case {
        Alignment alignment;
        double margin;
        double firstX; // of three dots in a 100-point control
    } cases[] = {
        {Alignment::Center, 9, 50 - 19.5}, {Alignment::Left, 9, 0}, {Alignment::Right, 9, 100 - 39},
        {Alignment::Right, 8, 100 - 37},   {Alignment::Left, 0, 0},
    };
    for (const auto& c : cases) {
        // Gives each case a distinct label built from its alignment and its gap.
        SCOPED_TRACE(int(c.alignment) * 100 + int(c.margin));
        ui::PageControl dots(ui::Rect{0, 0, 100, 20});
        dots.setNumberOfPages(3);
        dots.setAlignment(c.alignment);
        dots.setIndicatorMargin(c.margin);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dots.dotRect(i), (ui::Rect{c.firstX + i * (7 + c.margin), 6.5, 7, 7})) << "dot " << i;
        // The control asks for a height of 37 whatever its frame.
        EXPECT_EQ(dots.intrinsicContentSize(), (ui::Size{21 + 2 * c.margin, 37}));
    }
}

TEST_F(ControlsTest, PageDotsSpinnerBarItemsAndRollingDigits) {
    auto dots = std::make_shared<ui::PageControl>(ui::Rect{0, 0, 375, 37});
    window->addSubview(dots);
    dots->setNumberOfPages(5);
    // 9 is past the last of five pages and is clamped to index 4.
    dots->setCurrentPage(9);
    EXPECT_EQ(dots->currentPage(), 4);
    // Five dots and four 9-point gaps: 35 + 36 = 71.
    EXPECT_EQ(ui::PageControl::sizeForNumberOfPages(5), (ui::Size{71, 37}));
    int changes = 0;
    dots->addTarget([&](ui::Control&) { ++changes; }, ui::ValueChanged);
    ui::TouchSimulator touch(window);
    // Centred in 375 points, the 71-point row of dots starts at about 152, so a tap at x 10 lands
    // left of them and moves back one page, from 4 to 3.
    touch.tap({10, 18});
    EXPECT_EQ(dots->currentPage(), 3);
    EXPECT_EQ(changes, 1);

    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    // A second start adds no second animation; the layer keeps exactly one.
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->layer()->animations().size(), 1u);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(spinner->layer()->animations().empty());

    auto item = ui::BarButtonItem::withImage(ui::Image::named("delete_icon"), ui::BarButtonItemStyle::Bordered);
    // The action is tied to this owner through a weak pointer, so it may run only while the owner
    // is still alive.
    auto screen = std::make_shared<int>(0);
    int cleared = 0;
    item->setAction(std::weak_ptr<const void>(screen), [&](ui::BarButtonItem&) { ++cleared; });
    item->perform();
    item->enabled = false;
    item->perform();
    item->enabled = true;
    screen.reset();
    item->perform();
    // Of three calls to perform, only the first runs the action: the second finds the item
    // disabled, the third finds the owner gone.
    EXPECT_EQ(cleared, 1);

    auto counter = std::make_shared<ui::RollingDigitsLabel>(ui::Rect{0, 0, 235, 46});
    counter->setValue(123);
    // The value is padded with zeros to six digits.
    EXPECT_EQ(counter->text(), "000123");
    int rolled = 0;
    counter->startAnimation(1.0, [&] { ++rolled; });
    ASSERT_EQ(counter->digitLayers().size(), 6u);
    const ui::Animation* last = counter->digitLayers()[5]->animationForKey("roll");
    ASSERT_NE(last, nullptr);
    EXPECT_LT(ui::animationNumber(last->toValue), ui::animationNumber(last->fromValue)); // 0 -> 3 rolls up
    // Although 1.0 is passed as the duration, the completion must not run by 1.49 seconds and must
    // have run by 1.51.
    rt::MainLoop::instance().advance(1.49);
    EXPECT_EQ(rolled, 0);
    rt::MainLoop::instance().advance(0.02);
    EXPECT_EQ(rolled, 1);
    counter->setValue(-1);
    // A negative value gets a minus sign in front of the six padded digits.
    EXPECT_EQ(counter->text(), "-000001");
}

TEST_F(ControlsTest, StretchablePicturesKeepTheirCorners) {
    // A 10x10 picture with a 2-point red frame and a blue middle, stretched to 40x20 with 2-point caps.
    auto small = ui::Image::solid(ui::Color::red(), {10, 10});
    auto middle = ui::Image::solid(ui::Color::blue(), {6, 6});
    auto canvas = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    auto inner = std::make_shared<ui::ImageView>(middle);
    inner->setFrame({2, 2, 6, 6});
    auto outer = std::make_shared<ui::ImageView>(small);
    outer->setFrame({0, 0, 10, 10});
    canvas->addSubview(outer);
    canvas->addSubview(inner);
    // Caps of 2 on every side keep the red 2-point frame at its size while only the blue middle
    // stretches.
    auto bubble = ui::renderImage(*canvas, 1)->resizableImage({2, 2, 2, 2});
    auto button = ui::Button::create();
    button->setFrame({0, 0, 40, 20});
    button->setBackgroundImage(bubble);
    auto img = ui::renderImage(*button, 1);
    EXPECT_EQ(img->pixelAt(1, 1), ui::Color::red());
    EXPECT_EQ(img->pixelAt(38, 18), ui::Color::red());
    // The point (20, 1) lies within the 2-point top cap, so it stays red even in the middle of the
    // stretched width.
    EXPECT_EQ(img->pixelAt(20, 1), ui::Color::red());   // the edge stays 2 points thick
    EXPECT_EQ(img->pixelAt(20, 10), ui::Color::blue()); // the middle stretches
    // The point (3, 10) is just past the 2-point left cap, so it falls in the stretched blue
    // middle.
    EXPECT_EQ(img->pixelAt(3, 10), ui::Color::blue());
}

} // namespace
