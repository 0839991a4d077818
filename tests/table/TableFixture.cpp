#include "TableFixture.h"

#include "engine/core/Sprite.h"

using namespace engine;

void TableTest::arrange(const std::vector<std::vector<Card>>& hands, const std::vector<Card>& pack,
                        const std::vector<Card>& pile, Card top, int penalty) {
    auto* s = S();
    auto* f = F();
    // Stop what the real deal started, then lay the cards out by hand.
    s->mainLayer->stopAllActions();
    Node* handLayer = s->mainLayer->getChildByTag(tableLayer::kHands);
    Node* tableCards = s->mainLayer->getChildByTag(tableLayer::kTableCards);
    handLayer->removeAllChildren();
    tableCards->removeAllChildren();
    for (QVPlayerBean* p : s->players) p->getCards().clear();
    s->pack.clear();
    s->tablePile.clear();
    for (QVCardBean* c : s->allCards) f->commonReload(c);
    s->pack.clear();
    for (std::size_t i = 0; i < hands.size() && i < s->players.size(); ++i) {
        for (Card c : hands[i]) s->players[i]->getCards().push_back(find(c.suit, c.rank));
        f->dispatchCardsPlayer(s->players[i], "CPU");
    }
    for (Card c : pack) s->pack.push_back(find(c.suit, c.rank));
    for (Card c : pile) {
        QVCardBean* card = find(c.suit, c.rank);
        s->tablePile.push_back(card);
        card->getAnimatedSpriteHidden()->setVisible(true);
        card->setAnimatedSprite(card->getAnimatedSpriteHidden());
        card->getAnimatedSpriteHidden()->setPosition(s->centerX, s->centerY);
    }
    if (!pile.empty()) {
        QVCardBean* last = s->tablePile.back();
        tableCards->addChild(std::static_pointer_cast<Node>(
                                 std::static_pointer_cast<Sprite>(last->getAnimatedSprite())),
                             1, tableLayer::kTopCard);
    }
    Card shown = top.rank ? top : (pile.empty() ? Card{} : pile.back());
    s->topCard->setFileName(std::string(suitKey(shown.suit)));
    s->topCard->setCode(shown.rank);
    s->cardsToCatch = penalty;
    s->finisherIndex = -1;
    s->roundOver = false;
    for (QVPlayerBean* p : s->players) p->setMayMove(false);
    s->currentPlayer = 10;
    f->changeHand(false);
    run(0.6);  // the cards reach their homes
}
