#pragma once
// The benchmark's fixed frame sequences: seven scenes of a desktop, each
// from its own fixed seed, each a first frame and a run of updates with the
// rectangles that changed. The same kind, size and count always give the
// same pixels and rectangles, so runs on different days compare.
//
// Thread-safety: MakeScene shares nothing between calls.
#include <string_view>
#include <vector>

#include "screen/dirty_list.h"
#include "screen/screen_image.h"

namespace orv::bench {

enum class SceneKind { kTextWindows, kSpreadsheet, kGradient, kPhoto, kTyping, kScrolling, kWindowDrag };

inline constexpr SceneKind kAllScenes[] = {SceneKind::kTextWindows, SceneKind::kSpreadsheet, SceneKind::kGradient,
                                           SceneKind::kPhoto,       SceneKind::kTyping,      SceneKind::kScrolling,
                                           SceneKind::kWindowDrag};

std::string_view SceneName(SceneKind kind);

struct SceneUpdate {
  DibImage frame;                   // the screen after this update: depth 32, bottom-up
  std::vector<ScreenRect> changed;  // inclusive, top-down pixels; every changed pixel lies in one
};

struct Scene {
  DibImage first;  // the screen before the first update
  std::vector<SceneUpdate> updates;
};

// Needs a screen of at least 320 x 240 pixels.
Scene MakeScene(SceneKind kind, int width, int height, int updates);

}  // namespace orv::bench
