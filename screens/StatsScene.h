#pragma once
// The statistics screen, pushed by the menu: a table of the figures per table size (2, 3 and 4
// players), a bar picture of the matches won and lost at each size, and a reset that asks first.

#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "platform/StatsStore.h"

class Services;

class StatsScene : public engine::Layer {
  public:
    static constexpr int kFiguresTag = 1400;
    static constexpr int kBarsTag = 1401;
    static constexpr int kResetTag = 1402;
    // Inside kBarsTag: the won bar of table size n has tag kWonBarTag + n, the lost one
    // kLostBarTag + n.
    static constexpr int kWonBarTag = 1410;
    static constexpr int kLostBarTag = 1420;
    // The tallest bar, in points.
    static constexpr float kBarHeight = 120;

    static std::shared_ptr<engine::Scene> createScene(Services& services);

    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    // Builds the figures and the bars again from the statistics store.
    void refresh();
    // Asks for a confirmation, then resets the statistics.
    void askReset();
    const platform::StatsSnapshot& shown() const { return shown_; }

    // The text of one cell of the figures: the value of `row` (0 played ... 7 average points) at
    // table size `size`.
    static std::string cellText(const platform::TableFigures& f, int row);

  private:
    platform::StatsSnapshot shown_;
    // The text for `key` in the device's language.
    std::string text(const char* key) const;
    Services* services_ = nullptr;
};
