#pragma once
// One card of the pack: its suit key and rank, its home in the owner's hand, and its two pictures.
// The card owns both sprites for its whole life; the scene holds them only while they are shown.

#include <memory>
#include <string>

#include "game/Rules.h"

class CardSprite;

class TableCard {
  public:
    TableCard(std::string fileName, int code)
        : suitKey_(std::move(fileName)), suit_(suitFromKey(suitKey_)), rank_(code) {}

    const std::string& getSuitKey() const { return suitKey_; }
    void setSuitKey(std::string v) {
        suitKey_ = std::move(v);
        suit_ = suitFromKey(suitKey_);
    }
    int getRank() const { return rank_; }
    void setRank(int v) { rank_ = v; }
    bool isInMatch() const { return inMatch_; }
    void setInMatch(bool v) { inMatch_ = v; }
    bool isOnPile() const { return onPile_; }
    void setOnPile(bool v) { onPile_ = v; }
    float getHomeX() const { return homeX_; }
    void setHomeX(float v) { homeX_ = v; }
    float getHomeY() const { return homeY_; }
    void setHomeY(float v) { homeY_ = v; }
    bool isMoving() const { return moving_; }
    void setMoving(bool v) { moving_ = v; }
    const std::shared_ptr<CardSprite>& getShownSprite() const { return shownSprite_; }
    void setShownSprite(std::shared_ptr<CardSprite> v) { shownSprite_ = std::move(v); }
    const std::shared_ptr<CardSprite>& getBackSprite() const { return backSprite_; }
    void setBackSprite(std::shared_ptr<CardSprite> v) { backSprite_ = std::move(v); }
    const std::shared_ptr<CardSprite>& getFaceSprite() const { return faceSprite_; }
    void setFaceSprite(std::shared_ptr<CardSprite> v) { faceSprite_ = std::move(v); }

    // The card as the rules see it.
    Card card() const { return {suit_, rank_}; }
    // Same card: same rank and same suit key.
    bool sameAs(const TableCard& o) const { return rank_ == o.rank_ && suitKey_ == o.suitKey_; }

  private:
    std::string suitKey_;
    // The suit of the key, read when the key is set (the rules ask for it at every turn).
    Suit suit_;
    int rank_;
    bool inMatch_ = false;
    bool onPile_ = false;
    float homeX_ = 0;
    float homeY_ = 0;
    bool moving_ = false;
    std::shared_ptr<CardSprite> shownSprite_;
    std::shared_ptr<CardSprite> backSprite_;
    std::shared_ptr<CardSprite> faceSprite_;
};
