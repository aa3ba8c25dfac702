#pragma once
// Which of its four bitmap sets a skinned push button shows, and where its
// icon goes. Kept apart from the drawing so that the rules are tested
// natively.

namespace orv {

enum class ButtonLook { kNormal, kSelected, kHot, kPressed };

struct ButtonLookState {
  bool shown_pressed = false;  // held pressed by its message
  bool pointer_over = false;
  bool enabled = true;
  bool left_button_down = false;
  bool focused = false;
  bool no_focus_look = false;
  bool blink_phase = false;
};

ButtonLook ChooseButtonLook(const ButtonLookState& state);

struct IconPlace {
  int x = 0;
  int y = 0;
};

// An icon of `size` pixels on a button of width x height: centred without
// text; with text and an explicit text format centred across and 2 pixels
// above the middle; with text and the automatic format in a square at the
// left end.
IconPlace PlaceButtonIcon(int width, int height, int size, bool has_text, bool explicit_format);

}  // namespace orv
