#pragma once
// Who plays each seat of a table. Every seat has a controller that decides its moves and submits
// them through the table's one way in, TableController::submit(seat, move). The table asks the
// match whose turn it is and tells that seat's controller, with what that seat may know (a
// SeatView: its own hand, the counts, the card to match, the penalty), never the match itself; it
// tells every controller what each move did, as that seat saw it. Main thread only.
//
// A table makes its own seats when a match starts: the local human at seat 0 (HumanSeat), the
// computer at the others (ComputerSeat). Another controller takes a seat with
// TableController::seat(index, controller), best before the deal (TableScene::onTableMade); the
// table owns it from then on and destroys it with itself, or when another takes its seat (a move
// the table's own seats schedule with TableController::after is dropped once the seat is gone).

#include <functional>
#include <memory>

#include "game/Expert.h"
#include "game/SeatView.h"
#include "table/HumanInput.h"

class TableController;

class SeatController {
  public:
    virtual ~SeatController() = default;
    // The match wants this seat's move: a card or a draw (view.phase is Turn) or the suit after
    // its 7 (NamingSuit). The controller answers now or later with table.submit(view.seat, move).
    // A move the match does not want now (not this seat's turn, a card it may not play, a card
    // still flying) is refused, returns false and changes nothing. Told once per move wanted.
    virtual void onTurn(const SeatView& view) = 0;
    // Every move's events, the seat's own ones too, in the order the table applies them, as
    // this seat saw them (eventsSeenBy: another seat's dealt or drawn card left out).
    virtual void onEvents(const Events& seen) { (void)seen; }
    // False for a controller that ignores onEvents: the table then skips making its view of them.
    virtual bool watchesEvents() const { return true; }
};

// The local human: touches, clicks and keys (its HumanInput) decide; at its turn it waits for
// them, and after its 7 the table opens the suit panel. Sits at seat 0, the face-up hand.
class HumanSeat : public SeatController {
  public:
    explicit HumanSeat(TableController& table);
    void onTurn(const SeatView& view) override;
    HumanInput& input() { return input_; }
    bool watchesEvents() const override { return false; }

  private:
    TableController& table_;
    HumanInput input_;
};

// The computer: the table's computer player (TableController::cpuStyle: classic, expert, ...)
// chooses at the start of the turn and the move is made after the pace's delay (Pace::cpuDelay);
// the suit after a 7 is named at once. A card that can no longer go when the delay is over (the
// position changed meanwhile) is replaced by a draw.
class ComputerSeat : public SeatController {
  public:
    ComputerSeat(TableController& table, int seat) : table_(table), seat_(seat) {}
    void onTurn(const SeatView& view) override;
    bool watchesEvents() const override { return false; }

  private:
    Move decide(const SeatView& view) const;
    void play(const Move& move);

    TableController& table_;
    int seat_;
    // A move scheduled by this seat is dropped once the seat is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A seat that plays by a script: for the tests and headless runs. At each turn it asks its
// script for the move and submits it after `delay` seconds of the table's time (0: at the next
// frame; a suit is always named at once). An empty script plays the classic rule from the view.
class ScriptedSeat : public SeatController {
  public:
    using Script = std::function<Move(const SeatView&)>;
    ScriptedSeat(TableController& table, int seat, Script script = {}, float delay = 0);
    void onTurn(const SeatView& view) override;
    bool watchesEvents() const override { return false; }
    // The moves submitted and how many of them the table took.
    int submitted() const { return submitted_; }
    int taken() const { return taken_; }

  private:
    void submit(const Move& move);

    TableController& table_;
    int seat_;
    Script script_;
    float delay_;
    int submitted_ = 0, taken_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
