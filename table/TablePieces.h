#pragma once
// What one table shows and keeps of its own, beside the match: the seats and the cards it draws
// (it owns them), the pack and the pile as drawn, the layer it draws into, its long-lived panels
// and buttons, and the bookkeeping of the human's touch. Made with the table's controller and gone
// with it; none of it is a rule: whose turn it is, the penalty and the round's end are the match's.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Types.h"
#include "game/TableCard.h"
#include "game/TableSeat.h"

namespace engine {
class Node;
class Sprite;
class Label;
}  // namespace engine

class TablePieces {
  public:
    TablePieces();
    ~TablePieces();
    TablePieces(const TablePieces&) = delete;
    TablePieces& operator=(const TablePieces&) = delete;

    // The cards and seats of this table; the lists below hold plain pointers to them.
    TableCard* makeCard(std::string suitKey, int rank);
    TableSeat* makePlayer(char type, char position, float x, float y);

    // The tutorial's prepared deal is in force (the first game after the tutorial was asked for).
    int tutorialDeal = 0;
    // The table's layer: every table drawing goes into its tagged children. Not owned (the layer
    // owns the controller that owns these pieces).
    engine::Node* mainLayer = nullptr;
    // A hand card is being touched; the human's other touches wait.
    bool cardTouched = false;
    int cpuCount = 0;
    std::vector<TableSeat*> players;
    std::vector<TableCard*> allCards;
    std::vector<TableCard*> pack;
    std::vector<TableCard*> tablePile;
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

  private:
    std::vector<std::unique_ptr<TableCard>> cards_;
    std::vector<std::unique_ptr<TableSeat>> seats_;
};
