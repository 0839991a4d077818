#include "table/SeatController.h"
#include "table/TableController.h"

// The seats the table makes itself (the local human, the computer) and the scripted one.

HumanSeat::HumanSeat(TableController& table) : table_(table), input_(&table) {}

void HumanSeat::onTurn(const SeatView& view) {
    // A turn waits for the player's touch, click or key; a suit is chosen on the suit panel.
    if (view.phase == Match::Phase::NamingSuit) table_.openSuitChoice();
}

Move ComputerSeat::decide(const SeatView& view) const {
    const CpuStyle style = table_.cpuStyle();
    // The classic rule needs the seat's hand, the card to match and the penalty only.
    if (style == CpuStyle::Classic) return classicMove(view);
    // The others think ahead in a match of their own, where the cards the seat cannot see lie in
    // a fixed order; the yardstick of `simulate` (the seer) is the one player that sees them all.
    const Match seen =
        style == CpuStyle::Seer ? table_.match() : matchSeenBy(table_.match(), seat_);
    return chooseMove(seen, style, table_.expertSeed(), &table_.memory());
}

void ComputerSeat::onTurn(const SeatView& view) {
    const Move move = decide(view);
    if (view.phase == Match::Phase::NamingSuit) {
        table_.submit(seat_, move);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    if (!table_.after(table_.pace().cpuDelay(), [this, alive, move] {
            if (!alive.expired()) play(move);
        }))
        return;
    table_.thinkAloud(seat_, move);
}

void ComputerSeat::play(const Move& move) {
    // The choice was made a delay ago: a card that may no longer go (or has gone) is a draw.
    if (move.kind == Move::Kind::Play && table_.submit(seat_, move)) return;
    table_.submit(seat_, Move::draw());
}

ScriptedSeat::ScriptedSeat(TableController& table, int seat, Script script, float delay)
    : table_(table), seat_(seat), script_(std::move(script)), delay_(delay) {}

void ScriptedSeat::onTurn(const SeatView& view) {
    const Move move = script_ ? script_(view) : classicMove(view);
    if (view.phase == Match::Phase::NamingSuit) {
        submit(move);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    table_.after(delay_, [this, alive, move] {
        if (!alive.expired()) submit(move);
    });
}

void ScriptedSeat::submit(const Move& move) {
    ++submitted_;
    if (table_.submit(seat_, move)) ++taken_;
}
