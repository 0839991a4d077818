/*
 * Maps a frame height to one of three constant picture buckets and derives a bucket's content
 * scale.
 */
#include "startup/StartupMetrics.h"

#include <algorithm>

namespace {
constexpr ResolutionBucket kRes480{"res480", 480, 320};
constexpr ResolutionBucket kRes1024{"res1024", 1024, 768};
constexpr ResolutionBucket kRes2048{"res2048", 2048, 1536};
}  // namespace

const ResolutionBucket& resolutionBucketForHeight(float h) {
    // Both limits are exclusive: exactly 768 still gets res1024, and exactly 320 gets res480.
    if (h > 768) return kRes2048;
    if (h > 320) return kRes1024;
    return kRes480;
}

float contentScaleFor(const ResolutionBucket& bucket) {
    return std::min(bucket.referenceWidth / kDesignWidth, bucket.referenceHeight / kDesignHeight);
}
