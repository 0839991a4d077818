#include "TableFixture.h"

#include "engine/core/Sprite.h"

using namespace engine;

void TableTest::arrange(const std::vector<std::vector<Card>>& hands, const std::vector<Card>& pack,
                        const std::vector<Card>& pile, Card top, int penalty) {
    auto* s = S();
    auto* f = F();
    // Stop what the real deal started, then put the model in the position (the seats keep the
    // flags the test gave them) and let the table lay it out.
    s->mainLayer->stopAllActions();
    Match& match = f->arrangeMatch();
    for (std::size_t i = 0; i < s->players.size(); ++i)
        match.setActive(static_cast<int>(i), s->players[i]->isActif());
    match.startScripted(hands, pack, pile, top, penalty);
    f->showPosition();
    run(0.6);  // the cards reach their homes
}
