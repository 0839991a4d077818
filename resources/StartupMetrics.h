#pragma once
// The measures decided at start-up, as plain functions: the picture bucket chosen from the screen's
// height, its content scale, and where the four hands sit once the card size is known. No engine
// state is read here, so every bucket and screen shape can be checked directly.

#include <string>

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

struct HandLayout {
    float cardWidth = 51, cardHeight = 81;
    float handGapX = 0, handGapY = 0;
    float bottomHandX = 0, bottomHandY = 0;
    float topHandX = 0, topHandY = 0;
    float leftHandX = 0, leftHandY = 0;
    float rightHandX = 0, rightHandY = 0;
};

// The card size from the card sheet (5 cards wide, 2 high) and the hand anchors on a visible area
// of width x height points. With the banner step-back the top hand moves left to leave room for a
// banner at the top of the table.
HandLayout computeHandLayout(float sheetWidth, float sheetHeight, float width, float height,
                             bool bannerStepBack);
