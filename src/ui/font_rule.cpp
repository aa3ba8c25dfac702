#include "ui/font_rule.h"

namespace orv {

int FontHeightForPoints(int points) {
  // Integer division truncates toward zero, as the rule asks.
  return -(points * 96 / 72);
}

}  // namespace orv
