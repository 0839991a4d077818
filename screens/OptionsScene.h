#pragma once
// The options screen, pushed by the menu: the effects volume, the voice lines, the computer's
// pace, the speed of card flights, the two aids, the computer seats' level at each table (easy,
// classic or expert; 2, 3 and 4 seats each their own), the move log, the spoken announcements and
// the language (the device's by default). Each row is a caption and a button showing the current
// choice; a tap moves to the next choice, which is stored at once. A new language is taken at
// once: this screen and the menu under it are built anew in it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "platform/GameOptions.h"

class FocusRing;
class Services;
class SlidingButton;

class OptionsScene : public engine::Layer {
  public:
    enum class Row {
        Volume,
        Voice,
        Pace,
        Flight,
        Lift,
        PointPack,
        Computer,
        MoveLog,
        Speech,
        Language
    };
    static constexpr int kRowCount = 10;
    // Tag of the value button of row r: kValueTag + r; of its caption: kCaptionTag + r.
    static constexpr int kValueTag = 1100;
    static constexpr int kCaptionTag = 1200;
    static constexpr int kPanelTag = 1300;
    // Tag of the level button of the table of n seats beside the two seats' one (which is the
    // computer row's value button): kLevelTag + n.
    static constexpr int kLevelTag = 1400;
    // The effect played when the volume changes, so the player hears the new level.
    static constexpr const char* kSampleEffect = "snds/mp3/draw.mp3";

    static std::shared_ptr<engine::Scene> createScene(Services& services);

    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    // Moves row `row` to its next choice, stores it and shows it.
    void advance(Row row);
    SlidingButton* valueButton(Row row) const;
    // The computer row holds one button per table: the level of the computer seats at a table of
    // `seats` (2 to 4) seats, and its next level on a tap.
    SlidingButton* levelButton(int seats) const;
    void advanceLevel(int seats);
    std::string levelText(int seats) const;
    const platform::GameOptions& options() const { return options_; }
    // The text the value button of `row` shows for the current options.
    std::string valueText(Row row) const;
    // Puts the keyboard's focus on a row's button (once the screen is shown, if it is not yet).
    void focusRow(Row row);
    void onEnter() override;

  private:
    // The speech switch's text, with the missing service's note where it is on and none answers.
    void showSpeechState();

    platform::GameOptions options_;
    FocusRing* ring_ = nullptr;
    int focusOnEnter_ = -1;
    // The text for `key` in the language of the game's texts.
    std::string text(const char* key) const;
    Services* services_ = nullptr;
};
