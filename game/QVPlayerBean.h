#pragma once
// One seat at the table: the human ('y') or a computer ('o'), its place ('b', 'r', 't', 'l'), the
// anchor of its hand, the hand itself and its flags for the turn and the round's end.

#include <memory>
#include <string>
#include <vector>

#include "game/PreparedDeal.h"
#include "game/Rules.h"

class QVCardBean;
namespace engine {
class Node;
class Label;
}  // namespace engine

class QVPlayerBean {
  public:
    QVPlayerBean(char playerType, char position, float x, float y)
        : playerType_(playerType), pX_(x), pY_(y), qvposition_(position) {}

    std::string getName() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    int getScore() const { return score_; }
    void setScore(int v) { score_ = v; }
    bool isMayMove() const { return mayMove_; }
    void setMayMove(bool v) { mayMove_ = v; }
    bool isActif() const { return actif_; }
    void setActif(bool v) { actif_ = v; }
    bool isDone() const { return done_; }
    void setDone(bool v) { done_ = v; }
    char getPlayerType() const { return playerType_; }
    void setPlayerType(char v) { playerType_ = v; }
    float getpX() const { return pX_; }
    void setpX(float v) { pX_ = v; }
    float getpY() const { return pY_; }
    void setpY(float v) { pY_ = v; }
    char getQvposition() const { return qvposition_; }
    void setQvposition(char v) { qvposition_ = v; }
    const std::shared_ptr<engine::Node>& getBarhand() const { return barhand_; }
    void setBarhand(std::shared_ptr<engine::Node> v) { barhand_ = std::move(v); }
    const std::shared_ptr<engine::Label>& getPlname() const { return plname_; }
    void setPlname(std::shared_ptr<engine::Label> v) { plname_ = std::move(v); }
    std::vector<QVCardBean*>& getCards() { return cards_; }
    const std::vector<QVCardBean*>& getCards() const { return cards_; }
    void setCards(const std::vector<QVCardBean*>& v) { cards_ = v; }

    // Side seats hold their hand vertically.
    bool isVertical() const { return qvposition_ == 'r' || qvposition_ == 'l'; }
    // The hand as the rules see it.
    std::vector<Card> hand() const;

    // Deals this seat its hand from the front of the pack: five cards, or the prepared hand while
    // the tutorial deal is in force. A pack shorter than a hand deals what it has.
    void dispatch(std::vector<QVCardBean*>& pack);
    // Takes this seat's prepared cards out of the pack, in the order they lie there.
    void smartwizarddispatch(std::vector<QVCardBean*>& pack);

  private:
    std::string name_;
    int score_ = 0;
    bool mayMove_ = false;
    bool actif_ = true;
    bool done_ = false;
    char playerType_;
    float pX_;
    float pY_;
    char qvposition_;
    std::shared_ptr<engine::Node> barhand_;
    std::shared_ptr<engine::Label> plname_;
    std::vector<QVCardBean*> cards_;
};
