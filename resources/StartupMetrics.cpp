#include "resources/StartupMetrics.h"

#include <algorithm>

namespace {
constexpr ResolutionBucket kRes480{"res480", 480, 320};
constexpr ResolutionBucket kRes1024{"res1024", 1024, 768};
constexpr ResolutionBucket kRes2048{"res2048", 2048, 1536};
}  // namespace

const ResolutionBucket& resolutionBucketForHeight(float h) {
    if (h > 768) return kRes2048;
    if (h > 320) return kRes1024;
    return kRes480;
}

float contentScaleFor(const ResolutionBucket& bucket) {
    return std::min(bucket.referenceWidth / kDesignWidth, bucket.referenceHeight / kDesignHeight);
}

HandLayout computeHandLayout(float sheetWidth, float sheetHeight, float width, float height,
                             bool bannerStepBack) {
    HandLayout l;
    l.cardWidth = sheetWidth / 5;
    l.cardHeight = sheetHeight * 0.5f;
    l.handGapX = l.cardWidth * 0.5f;
    l.handGapY = l.cardWidth * 0.5f;
    // Both offsets use a fifth of a card's width, not a whole card: the hands were laid out that
    // way from the start and the table's fan is tuned to it.
    l.bottomHandX = width * 0.5f - (l.handGapX * 4 + l.cardWidth / 5) * 0.5f;
    l.bottomHandY = l.cardHeight * 0.5f;
    l.topHandX = bannerStepBack ? l.cardWidth * 2 : l.bottomHandX;
    l.topHandY = height - l.bottomHandY;
    l.leftHandX = l.cardHeight * 0.7f * 0.5f + 3;
    l.leftHandY = height * 0.5f - (l.handGapY * 4 + l.cardWidth / 5) * 0.5f;
    l.rightHandX = width - l.leftHandX;
    l.rightHandY = l.leftHandY;
    return l;
}
