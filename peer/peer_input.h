#pragma once
// What the scripted participant sends to control the screen it views: the
// input events of its input steps, built as a viewer builds them (pointer
// points in pixels of the shown screen, keys by virtual key and scan code of
// the US keyboard), and the special actions by name. Portable, stateless.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/input_messages.h"

namespace orv {

// "left", "right", "middle": the button's down and up flags.
bool ButtonFlags(std::string_view name, std::uint32_t& down, std::uint32_t& up);

// The events of a click (down, up) or a double click (down, up, then one
// event with both, as a viewer sends the second click) at a point.
std::vector<MouseInput> ClickEvents(std::int32_t x, std::int32_t y, std::uint32_t down, std::uint32_t up,
                                    bool double_click);

// Key down and up per character (Shift around capitals and shifted
// symbols); false for a character without a key on the US layout.
bool TypeTextEvents(std::string_view text, std::vector<KeyInput>& keys);

// alttab, ctrlesc, ctrlaltdel, taskman, hidedesktop, showdesktop, lock,
// unlock; false for another name.
bool SpecialActionNamed(std::string_view name, SpecialAction& action);

}  // namespace orv
