#pragma once
// The process-wide record of the game that every screen and the table read and write directly:
// screen metrics and hand anchors, the seats and the cards, whose turn it is, the pending penalty,
// the card to match, and the table's long-lived pieces. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ProcessWide.h"
#include "engine/core/Types.h"
#include "game/TableCard.h"
#include "game/TableSeat.h"

namespace engine {
class Node;
class Sprite;
class Label;
class Layer;
}  // namespace engine

// Process-wide through ProcessObjects (getInstance() is the one it made).
class ViewState : public engine::ProcessWide<ViewState> {
  public:
    ViewState();
    ~ViewState();
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;

    // Resets the per-game part of the state; each menu, tutorial and table scene calls it when it
    // is created.
    void init();
    // True for the local human's seat (index 0).
    bool isMe(int seat, bool /*unused*/) const { return seat == 0; }
    // Appends the default computer names to cpuNames.
    void initPlayers();

    // The process keeps the cards and seats of the current table (and of the one before, which a
    // scene on its way out may still show); lists elsewhere hold plain pointers to them.
    TableCard* makeCard(std::string fileName, int code);
    TableSeat* makePlayer(char type, char position, float x, float y);

    int tutorialDeal = 0;
    std::shared_ptr<engine::Node> mainLayer;
    std::string soundExt = "mp3";
    float visibleWidth = 0, visibleHeight = 0;
    float centerX = 0, centerY = 0;
    bool gameStarting = false;
    float cardWidth = 51, cardHeight = 81;
    bool cardTouched = false;
    int cpuCount = 0;
    float bottomHandX = 0, bottomHandY = 0;
    float topHandX = 0, topHandY = 0;
    float leftHandX = 0, leftHandY = 0;
    float rightHandX = 0, rightHandY = 0;
    float handGapX = 0, handGapY = 0;
    std::vector<TableSeat*> players;
    std::vector<TableCard*> allCards;
    std::vector<TableCard*> pack;
    std::vector<TableCard*> tablePile;
    std::vector<std::string> cpuNames;
    std::shared_ptr<engine::Sprite> wizardGlow, wizardArrow;
    std::shared_ptr<engine::Sprite> woodPanel, woodPanel2;
    std::shared_ptr<engine::Sprite> suitChoiceShade, suitChoicePanel;
    std::shared_ptr<engine::Node> suitButtonBastos, suitButtonOros, suitButtonCopas,
        suitButtonEspadas;
    std::shared_ptr<engine::Sprite> suitIconBastos, suitIconOros, suitIconCopas, suitIconEspadas;
    std::shared_ptr<TableCard> topCard;
    engine::Rect tableRect;
    std::shared_ptr<engine::Label> suitBoxLabel;
    std::shared_ptr<engine::Node> shownSuitIcon;
    std::shared_ptr<engine::Node> nextRoundPanel;
    std::string resolutionFolder;
    std::vector<std::string> testDeviceIds;
    bool bannerStepBack = false;

    // The remote "CPU_NAMES" value as init() reads it. The application start installs the remote
    // configuration's answer; unset, the default names stay. A test can feed short lists.
    static std::string (*cpuNamesSource)();

  private:
    std::vector<std::unique_ptr<TableCard>> cards_, retiredCards_;
    std::vector<std::unique_ptr<TableSeat>> seats_, retiredSeats_;
};
