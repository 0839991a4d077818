#pragma once
// What the scenes and the table use of the process-wide objects. Each scene is handed this when
// it is made and passes it on to what it makes; nothing in the table or the screens looks a
// process-wide object up by itself. The application's ProcessObjects (startup/) implements it and
// decides the order in which the objects are made and destroyed.

namespace engine {
class Director;
class FileUtils;
class TextureCache;
}  // namespace engine
namespace platform {
class StatsStore;
class MatchSaveStore;
}  // namespace platform
class LanguageManager;
class ViewState;
class RemoteSettings;
class RewardTimer;

class Services {
  public:
    virtual engine::Director& director() = 0;
    virtual engine::FileUtils& files() = 0;
    virtual engine::TextureCache& textures() = 0;
    // The texts in the device's language.
    virtual LanguageManager& strings() = 0;
    // The screen metrics (the visible size, the card's size, the hand anchors) and the computer
    // names; what one table shows is its own (TablePieces.h).
    virtual ViewState& view() = 0;
    virtual RemoteSettings& remote() = 0;
    virtual RewardTimer& rewardTimer() = 0;
    // The player's records over the settings file; null where none were opened (a headless
    // table keeps none).
    virtual platform::StatsStore* stats() = 0;
    virtual platform::MatchSaveStore* saves() = 0;

  protected:
    ~Services() = default;
};
