#pragma once
// The measures decided at start-up, as plain functions: the picture bucket chosen from the screen's
// height and its content scale (the hands' layout is in game/HandLayout.h). No engine
// state is read here, so every bucket and screen shape can be checked directly.

#include <string>

#include "game/HandLayout.h"

// The design area: its height always spans the screen; its width follows the screen's shape.
inline constexpr float kDesignWidth = 480.f;
inline constexpr float kDesignHeight = 320.f;

struct ResolutionBucket {
    const char* folder;  // "res480", "res1024" or "res2048"
    float referenceWidth;
    float referenceHeight;
};

// The bucket for a frame height in pixels: above 768 "res2048", above 320 "res1024", else "res480".
const ResolutionBucket& resolutionBucketForHeight(float frameHeightPixels);

// Pixels of the bucket's pictures per design point: the smaller of the two reference ratios.
float contentScaleFor(const ResolutionBucket& bucket);
