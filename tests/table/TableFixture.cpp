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
        match.setActive(static_cast<int>(i), s->players[i]->isInMatch());
    match.startScripted(hands, pack, pile, top, penalty);
    f->showPosition();
    run(0.6);  // the cards reach their homes
}

namespace {

std::string listDiffers(const std::vector<TableCard*>& view, const CardList& model) {
    if (view.size() != model.size())
        return std::to_string(view.size()) + " pictures for " + std::to_string(model.size()) +
               " cards";
    for (std::size_t i = 0; i < view.size(); ++i)
        if (!view[i] || view[i]->card() != model[i])
            return "card " + std::to_string(i) + " differs";
    return {};
}

}  // namespace

std::string TableTest::viewDiffersFromModel(const char* moment) {
    auto* s = S();
    const Match& m = F()->match();
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        const int seat = static_cast<int>(i);
        if (std::string d = listDiffers(s->players[i]->getCards(), m.hand(seat)); !d.empty())
            return "hand " + std::to_string(seat) + ": " + d;
        if (s->players[i]->isInMatch() != m.isActive(seat))
            return "seat " + std::to_string(seat) + " in or out";
    }
    if (std::string d = listDiffers(s->pack, m.pack()); !d.empty()) return "pack: " + d;
    if (std::string d = listDiffers(s->tablePile, m.pile()); !d.empty()) return "pile: " + d;
    // The seat the table shows on turn is the model's.
    if (std::string(moment) == "turn") {
        for (std::size_t i = 0; i < s->players.size(); ++i) {
            const bool shown =
                s->players[i]->getTurnBar() && s->players[i]->getTurnBar()->isVisible();
            if (shown != (static_cast<int>(i) == m.current()))
                return "turn bar of seat " + std::to_string(i) + " for the turn on " +
                       std::to_string(m.current());
        }
    }
    return {};
}
