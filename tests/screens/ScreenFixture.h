#pragma once
// A headless 480 x 320 screen with every picture of the game present as a header of its res480
// size (enough for sizes and hit tests), a memory store, and a recording host in place of the
// desktop one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "platform/DesktopHost.h"

class RecordingHost : public platform::DesktopHost {
  public:
    std::string adsNetworkKey;
    int consentCalls = 0;
    int rateCalls = 0;
    int rewardedVideoCalls = 0;
    // "nbusers" as the store held it when the rewarded video was asked for, and the seats the
    // bridge was told the reward opens.
    int playersAtRewardedVideo = -1;
    int rewardedSeatsAtRewardedVideo = -1;

    std::string getAdsNetworkKey() override { return adsNetworkKey; }
    void consent() override { ++consentCalls; }
    void rateGame() override { ++rateCalls; }
    void showHRewardedVideo() override;
};

// Writes a PNG header of each picture's res480 size (from the assets' catalogue) under dir.
void writeCataloguePictures(const std::string& dir);

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void run(double seconds) { engine::Director::getInstance()->runFor(seconds, 1.f / 60.f); }
    static engine::KeyValueStore* store() { return engine::Director::getInstance()->getStore(); }
    static engine::Scene* runningScene() {
        return engine::Director::getInstance()->getRunningScene();
    }
    // The first child of the running scene of type T.
    template <class T>
    static T* runningLayer() {
        engine::Scene* scene = runningScene();
        if (!scene) return nullptr;
        for (const auto& child : scene->getChildren())
            if (auto* layer = dynamic_cast<T*>(child.get())) return layer;
        return nullptr;
    }
    // Press and lift a finger at a world point, or on a node's centre.
    static void tapAt(engine::Vec2 world);
    static void tapNode(const engine::Node* node);
    static void releaseBack();

    RecordingHost* host = nullptr;
    std::string pictures;

  private:
    engine::LogSink previousSink_;
};
