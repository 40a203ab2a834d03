#pragma once

#include <cstdint>
#include <memory>
#include <string>

class BaseLabel;
namespace ui {
class Button;
class View;
} // namespace ui

// What the programme and match rows share: the state button, the title line and their places, so the two
// rows cannot drift apart.
namespace ProgrammeRowStyle {

// u: the screen width over 320, read when a row is built.
double unit();
std::shared_ptr<ui::Button> makeStatusButton(const std::shared_ptr<ui::View>& row);
std::shared_ptr<BaseLabel> makeTitleLabel(const std::shared_ptr<ui::View>& row,
                                          const std::shared_ptr<ui::Button>& statusBtn);
// "MM.dd HH:mm name".
std::string titleText(double startTime, const std::string& name);
// Restyles the button for a programme state; false (and nothing changed) for a value outside 0-3.
bool applyState(ui::Button& statusBtn, int64_t state);

} // namespace ProgrammeRowStyle
