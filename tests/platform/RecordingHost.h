/*
 * The getters answer from a HostAnswers held since construction, and each override notes its call
 * in a list the test owns, so a test can check the answers and also whether the host was asked at
 * all.
 */
#pragma once
// A host whose answers the test sets and which records the calls it gets.

#include <string>
#include <vector>

#include "platform/DesktopHost.h"

struct HostAnswers {
    std::string adsNetworkKey;
    bool debugMode = false;
    int rewardTime = 0;
};

class RecordingHost : public platform::DesktopHost {
  public:
    explicit RecordingHost(HostAnswers answers, std::vector<std::string>* calls = nullptr)
        : answers_(std::move(answers)), calls_(calls) {}
    std::string getAdsNetworkKey() override {
        note("getAdsNetworkKey");
        return answers_.adsNetworkKey;
    }
    bool isDebugMode() override {
        note("isDebugMode");
        return answers_.debugMode;
    }
    int getRewardTime() override {
        note("getRewardTime");
        return answers_.rewardTime;
    }
    void showHInterstitial() override { note("showHInterstitial"); }
    void showHRewardedVideo() override { note("showHRewardedVideo"); }
    // The note leaves out the second argument, so it can't show what text was saved.
    void saveToFile(const std::string& name, const std::string&, const std::string& bucket,
                    const std::string& kind) override {
        note("saveToFile " + name + " " + bucket + " " + kind);
    }

  private:
    void note(const std::string& call) {
        if (calls_) calls_->push_back(call);
    }
    HostAnswers answers_;
    // Not owned: the list must outlive the host. Null turns recording off.
    std::vector<std::string>* calls_;
};
