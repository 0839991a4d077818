// Geometry: bounding boxes and point conversion under anchor, scale and rotation; layers placed by
// their corner; the design resolution with the fixed-height policy.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;

class GeometryTest : public coretest::CoreTest {};

void expectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3) << "x";
    EXPECT_NEAR(a.y, b.y, 1e-3) << "y";
}
void expectNear(const Rect& a, const Rect& b) {
    expectNear(a.origin, b.origin);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-3) << "width";
    EXPECT_NEAR(a.size.height, b.size.height, 1e-3) << "height";
}

// Turning nodes to angles met before gives the very transform a first turn to that angle gives,
// bit for bit (cards turn between the same few angles; -0 is not 0).
TEST_F(GeometryTest, ARotationMetAgainGivesTheSameTransform) {
    auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    auto node = Node::create(), other = Node::create();
    for (float degrees : {90.f, -90.f, 0.f, 90.f, 37.5f, -0.f, 180.f, 90.f, 270.f, 37.5f, -0.f,
                          45.f, 135.f, 225.f, 315.f, 90.f, 0.f}) {
        SCOPED_TRACE(degrees);
        node->setRotation(degrees);
        other->setRotation(degrees == 0 ? 1.f : 0.f);  // a second node turning in between
        const double rad = degrees * std::numbers::pi / 180.0;
        const auto cos = static_cast<float>(std::cos(rad));
        const auto sin = static_cast<float>(std::sin(rad));
        const Affine t = node->getNodeToParentTransform();
        EXPECT_EQ(node->getRotation(), degrees);
        EXPECT_EQ(bits(t.a), bits(cos));
        EXPECT_EQ(bits(t.b), bits(-sin));
        EXPECT_EQ(bits(t.c), bits(sin));
        EXPECT_EQ(bits(t.d), bits(cos));
    }
}

// A 100×50 node at (200, 100) in its parent, for a table of anchors, scales and rotations.
TEST_F(GeometryTest, BoundingBoxAndConversionFollowAnchorScaleAndRotation) {
    struct Case {
        const char* name;
        Vec2 anchor;
        float scaleX, scaleY, rotation;
        Rect box;
        Vec2 worldOfTopRight;  // where the local corner (100, 50) lands
    };
    const std::vector<Case> cases = {
        {"plain", {0, 0}, 1, 1, 0, {200, 100, 100, 50}, {300, 150}},
        {"centred", {0.5f, 0.5f}, 1, 1, 0, {150, 75, 100, 50}, {250, 125}},
        {"centred, scale 2", {0.5f, 0.5f}, 2, 2, 0, {100, 50, 200, 100}, {300, 150}},
        {"anchor (1, 0), scale x 0.5", {1, 0}, 0.5f, 1, 0, {150, 100, 50, 50}, {200, 150}},
        {"mirrored", {0.5f, 0.5f}, -1, 1, 0, {150, 75, 100, 50}, {150, 125}},
        // Clockwise on the screen: the top-right corner swings to the lower right.
        {"centred, 90 clockwise", {0.5f, 0.5f}, 1, 1, 90, {175, 50, 50, 100}, {225, 50}},
        {"corner, 90 clockwise", {0, 0}, 1, 1, 90, {200, 0, 50, 100}, {250, 0}},
        {"centred, 180", {0.5f, 0.5f}, 1, 1, 180, {150, 75, 100, 50}, {150, 75}},
        {"centred, -90 (counter-clockwise)",
         {0.5f, 0.5f},
         1,
         1,
         -90,
         {175, 50, 50, 100},
         {175, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = Node::create();
        parent->setPosition(1000, -500);  // the box is in the parent's space: this must not matter
        auto n = Node::create();
        parent->addChild(n);
        n->setContentSize({100, 50});
        n->setPosition(200, 100);
        n->setAnchorPoint(c.anchor);
        n->setScale(c.scaleX, c.scaleY);
        n->setRotation(c.rotation);
        expectNear(n->getBoundingBox(), c.box);
        Vec2 inParent = c.worldOfTopRight;
        expectNear(n->convertToWorldSpace({100, 50}), inParent + Vec2(1000, -500));
        expectNear(n->convertToNodeSpace(inParent + Vec2(1000, -500)), {100, 50});
        // The anchor point itself stays at the position.
        expectNear(n->convertToWorldSpace(n->getAnchorPointInPoints()), Vec2(1200, -400));
    }
}

// Conversion through a chain of transformed parents and back.
TEST_F(GeometryTest, ConversionThroughNestedParentsRoundTrips) {
    auto scene = runScene();
    auto hand = Node::create();
    hand->setPosition(300, 40);
    hand->setRotation(90);
    hand->setScale(0.5f);
    scene->addChild(hand);
    auto card = Sprite::create();
    card->setTextureRect({0, 0, 60, 90});
    card->setPosition(20, 10);
    hand->addChild(card);
    for (Vec2 p : {Vec2(0, 0), Vec2(60, 90), Vec2(12.5f, 77)}) {
        Vec2 w = card->convertToWorldSpace(p);
        expectNear(card->convertToNodeSpace(w), p);
    }
    // The card's centre (its anchor) is at its position in the hand: (20, 10) rotated clockwise
    // and halved lands at (300 + 5, 40 - 10).
    expectNear(card->convertToWorldSpace({30, 45}), {305, 30});
    EXPECT_TRUE(card->hitTest({305, 30}));
    EXPECT_FALSE(card->hitTest({305 + 30, 30}));
}

// Layers and scenes are placed by their lower-left corner whatever their anchor.
TEST_F(GeometryTest, LayerIgnoresItsAnchorForPosition) {
    auto layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), director()->getVisibleSize());
    layer->setPosition(10, 20);
    expectNear(layer->getBoundingBox(), {10, 20, 480, 320});
    auto child = Node::create();
    child->setPosition(5, 5);
    layer->addChild(child);
    expectNear(child->convertToWorldSpace({0, 0}), {15, 25});
    auto colour = LayerColor::create({0, 0, 0, 128}, 100, 40);
    colour->setPosition(0, 0);
    expectNear(colour->getBoundingBox(), {0, 0, 100, 40});
    EXPECT_EQ(colour->getOpacity(), 128);
}

TEST_F(GeometryTest, HitTestCountsTheBorderAsInside) {
    auto n = Node::create();
    n->setContentSize({10, 10});
    n->setPosition(100, 100);
    for (Vec2 p : {Vec2(100, 100), Vec2(110, 110), Vec2(105, 100)}) EXPECT_TRUE(n->hitTest(p));
    for (Vec2 p : {Vec2(99.9f, 105), Vec2(105, 110.1f)}) EXPECT_FALSE(n->hitTest(p));
    // A node scaled to nothing is hit nowhere, not everywhere.
    n->setScale(0);
    EXPECT_FALSE(n->hitTest({0, 0}));
    EXPECT_FALSE(n->hitTest({500, 500}));
}

// With the design height fixed, the visible width follows the frame's aspect ratio (rounded up to
// whole points), and frame pixels map onto the visible area.
TEST_F(GeometryTest, FixedHeightDesignResolution) {
    struct Case {
        float frameW, frameH, designH;
        Size visible;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 320, {569, 320}},    {2400, 1080, 320, {712, 320}},
        {1280, 720, 320, {569, 320}},     {480, 320, 320, {480, 320}},
        {1024, 768, 320, {427, 320}},     {2560, 1440, 640, {1138, 640}},
        {2048, 1536, 1536, {2048, 1536}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameW << "x" << c.frameH);
        director()->setFrameSize(c.frameW, c.frameH);
        director()->setDesignResolutionSize(480, c.designH, ResolutionPolicy::FIXED_HEIGHT);
        EXPECT_EQ(director()->getVisibleSize(), c.visible);
        EXPECT_EQ(director()->getWinSize(), c.visible);
        // Corners and centre of the frame (origin top-left, y down) in points (y up).
        expectNear(director()->convertFrameToPoints({0, 0}), {0, c.visible.height});
        expectNear(director()->convertFrameToPoints({c.frameW, c.frameH}), {c.visible.width, 0});
        expectNear(director()->convertFrameToPoints({c.frameW / 2, c.frameH / 2}),
                   {c.visible.width / 2, c.visible.height / 2});
    }
    // Changing the frame afterwards (a window resize) keeps the design height.
    director()->setDesignResolutionSize(480, 320, ResolutionPolicy::FIXED_HEIGHT);
    director()->setFrameSize(1920, 1080);
    EXPECT_EQ(director()->getVisibleSize(), Size(569, 320));
    // A scene made afterwards covers the visible area.
    EXPECT_EQ(Scene::create()->getContentSize(), Size(569, 320));
}

}  // namespace
