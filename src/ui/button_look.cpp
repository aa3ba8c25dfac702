/*
 * Maps a skinned button's flags to one look, in this order: pressed, then hot, then the blink's
 * selected look. It also places the button's icon.
 */
#include "ui/button_look.h"

namespace orv {

ButtonLook ChooseButtonLook(const ButtonLookState& state) {
  const bool over_enabled = state.pointer_over && state.enabled;
  if (state.shown_pressed || (over_enabled && state.left_button_down)) return ButtonLook::kPressed;
  if (over_enabled || (state.focused && !state.no_focus_look)) return ButtonLook::kHot;
  if (state.blink_phase) return ButtonLook::kSelected;
  return ButtonLook::kNormal;
}

IconPlace PlaceButtonIcon(int width, int height, int size, bool has_text, bool explicit_format) {
  if (!has_text) return {(width - size) / 2, (height - size) / 2};
  if (explicit_format) return {(width - size) / 2, (height - size) / 2 - 2};
  // Height 24 and size 16 give (4, 4): a square at the left end.
  return {(height - size) / 2, (height - size) / 2};
}

}  // namespace orv
