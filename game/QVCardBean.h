#pragma once
// One card of the pack: its suit key and rank, its home in the owner's hand, and its two pictures.
// The card owns both sprites for its whole life; the scene holds them only while they are shown.

#include <memory>
#include <string>

#include "game/Rules.h"

class QVCardSprite;

class QVCardBean {
  public:
    QVCardBean(std::string fileName, int code) : fileName_(std::move(fileName)), code_(code) {}

    std::string getFileName() const { return fileName_; }
    void setFileName(std::string v) { fileName_ = std::move(v); }
    int getCode() const { return code_; }
    void setCode(int v) { code_ = v; }
    bool isActif() const { return actif_; }
    void setActif(bool v) { actif_ = v; }
    bool isInTable() const { return inTable_; }
    void setInTable(bool v) { inTable_ = v; }
    float getInitX() const { return initX_; }
    void setInitX(float v) { initX_ = v; }
    float getInitY() const { return initY_; }
    void setInitY(float v) { initY_ = v; }
    bool isOnMove() const { return onMove_; }
    void setOnMove(bool v) { onMove_ = v; }
    const std::shared_ptr<QVCardSprite>& getAnimatedSprite() const { return animatedSprite_; }
    void setAnimatedSprite(std::shared_ptr<QVCardSprite> v) { animatedSprite_ = std::move(v); }
    const std::shared_ptr<QVCardSprite>& getAnimatedSpriteVerso() const { return verso_; }
    void setAnimatedSpriteVerso(std::shared_ptr<QVCardSprite> v) { verso_ = std::move(v); }
    const std::shared_ptr<QVCardSprite>& getAnimatedSpriteHidden() const { return hidden_; }
    void setAnimatedSpriteHidden(std::shared_ptr<QVCardSprite> v) { hidden_ = std::move(v); }

    // The card as the rules see it.
    Card card() const { return {suitFromKey(fileName_), code_}; }
    // Same card: same rank and same suit key.
    bool sameAs(const QVCardBean& o) const { return code_ == o.code_ && fileName_ == o.fileName_; }

  private:
    std::string fileName_;
    int code_;
    bool actif_ = false;
    bool inTable_ = false;
    float initX_ = 0;
    float initY_ = 0;
    bool onMove_ = false;
    std::shared_ptr<QVCardSprite> animatedSprite_;
    std::shared_ptr<QVCardSprite> verso_;
    std::shared_ptr<QVCardSprite> hidden_;
};
