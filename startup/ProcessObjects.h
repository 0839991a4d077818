#pragma once
// The objects the whole process shares, made by the constructor in this order and destroyed in
// the reverse one:
//   1. the engine's (EngineObjects): file access, the Director with its settings store, the
//      picture sizes;
//   2. the language table (made again by setDevice, in the chosen or the device's language);
//   3. the screen metrics every screen and the table read (ViewState; each table's own pieces
//      are the table's);
//   4. the remote settings and the reward timer (which runs on the Director's scheduler);
//   5. the player's records, when a program opens them over its settings file.
// Before anything goes, the Director ends every scene, so a scene on its way out still finds
// all it uses. Each program holds one, for its whole run, made before anything else: the desktop
// program, the Android library's start, the browser build, the test and benchmark mains.

#include <memory>
#include <string>

#include "engine/core/EngineObjects.h"
#include "table/Services.h"

namespace engine {
class Device;
}

class ProcessObjects final : public Services {
  public:
    ProcessObjects();
    ~ProcessObjects();
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    // The device (language, links, vibration) for the Director; the language table is made again
    // in the language chosen in the settings store (set it first), else the device's.
    void setDevice(std::unique_ptr<engine::Device> device);
    // Opens the statistics and the saved match over the settings file at `path`.
    void openPlayerRecords(const std::string& path);

    engine::Director& director() override { return engine_.director(); }
    engine::FileUtils& files() override { return engine_.files(); }
    engine::TextureCache& textures() override { return engine_.textures(); }
    LanguageManager& strings() override { return *strings_; }
    ViewState& view() override { return *view_; }
    RemoteSettings& remote() override { return *remote_; }
    RewardTimer& rewardTimer() override { return *rewardTimer_; }
    platform::StatsStore* stats() override;
    platform::MatchSaveStore* saves() override;

  private:
    engine::EngineObjects engine_;
    std::unique_ptr<LanguageManager> strings_;
    std::unique_ptr<ViewState> view_;
    std::unique_ptr<RemoteSettings> remote_;
    std::unique_ptr<RewardTimer> rewardTimer_;
};
