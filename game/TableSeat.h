#pragma once
// One seat at the table: the human ('y') or a computer ('o'), its place ('b', 'r', 't', 'l'), the
// anchor of its hand, the hand itself and its flags for the turn and the round's end. The score
// and whether the seat is still in are what its boards show: the table writes them from the
// match's answers (at a round-end check it shows, or a position it lays out) and reads them only
// to draw the boards' rows; who is dealt, whose score a check reports and which sound an end board
// plays are asked of the match.

#include <memory>
#include <string>
#include <vector>

#include "game/PreparedDeal.h"
#include "game/Rules.h"

class TableCard;
namespace engine {
class Node;
class Label;
}  // namespace engine

class TableSeat {
  public:
    TableSeat(char playerType, char position, float x, float y)
        : kind_(playerType), anchorX_(x), anchorY_(y), place_(position) {}

    std::string getName() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    int getScore() const { return score_; }
    void setScore(int v) { score_ = v; }
    bool isOnTurn() const { return onTurn_; }
    void setOnTurn(bool v) { onTurn_ = v; }
    bool isInMatch() const { return inMatch_; }
    void setInMatch(bool v) { inMatch_ = v; }
    bool isDone() const { return done_; }
    void setDone(bool v) { done_ = v; }
    char getKind() const { return kind_; }
    void setKind(char v) { kind_ = v; }
    float getAnchorX() const { return anchorX_; }
    void setAnchorX(float v) { anchorX_ = v; }
    float getAnchorY() const { return anchorY_; }
    void setAnchorY(float v) { anchorY_ = v; }
    char getPlace() const { return place_; }
    void setPlace(char v) { place_ = v; }
    const std::shared_ptr<engine::Node>& getTurnBar() const { return turnBar_; }
    void setTurnBar(std::shared_ptr<engine::Node> v) { turnBar_ = std::move(v); }
    const std::shared_ptr<engine::Label>& getNameLabel() const { return nameLabel_; }
    void setNameLabel(std::shared_ptr<engine::Label> v) { nameLabel_ = std::move(v); }
    std::vector<TableCard*>& getCards() { return cards_; }
    const std::vector<TableCard*>& getCards() const { return cards_; }
    void setCards(const std::vector<TableCard*>& v) { cards_ = v; }

    // Side seats hold their hand vertically.
    bool isVertical() const { return place_ == 'r' || place_ == 'l'; }
    // The hand as the rules see it.
    std::vector<Card> hand() const;

    // Deals this seat its hand from the front of the pack: five cards, or its prepared hand when
    // `prepared` (the tutorial's deal). A pack shorter than a hand deals what it has.
    void dealFrom(std::vector<TableCard*>& pack, bool prepared = false);
    // Takes this seat's prepared cards out of the pack, in the order they lie there.
    void takePreparedHand(std::vector<TableCard*>& pack);

  private:
    std::string name_;
    int score_ = 0;
    bool onTurn_ = false;
    bool inMatch_ = true;
    bool done_ = false;
    char kind_;
    float anchorX_;
    float anchorY_;
    char place_;
    std::shared_ptr<engine::Node> turnBar_;
    std::shared_ptr<engine::Label> nameLabel_;
    std::vector<TableCard*> cards_;
};
