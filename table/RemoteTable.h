#pragma once
// The table showing a match played elsewhere (an online table's server): the table's own match is
// a copy kept from what the local player's seat sees (game/ShadowMatch.h), its seats turned so
// that the local player sits at 0. Every state the match elsewhere sends (the events of one move
// and the seat's view after it) is queued here and shown as the table shows its own moves: the
// other seats' moves by their RemoteSeat, the local player's own ones (sent by its touches and
// keys, or made for it when its time ran out) and the next round's deal by the table itself.
// Before a move the card it plays is put in its seat's hand, and after each call of the model the
// cards the local player was shown are put in place, in the match and among the table's cards
// alike. Whenever the copy and the match elsewhere disagree (a move it cannot make, events or a
// view that differ, a move that does not come), the table is laid out anew from the last view.
// Main thread only.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/ShadowMatch.h"
#include "table/SeatController.h"
#include "table/TableController.h"

// Another seat of a table whose match is played elsewhere: it makes the moves that match says the
// seat made, in order, each when the table wants it.
class RemoteSeat : public SeatController {
  public:
    RemoteSeat(TableController& table, int seat) : table_(table), seat_(seat) {}
    void onTurn(const SeatView& view) override;
    // A move the seat made elsewhere, with the events it made there (as seat 0 saw them).
    void take(const Move& move, const Events& seen);
    // Submits the next move when the table wants it; true when one was taken.
    bool pump();
    void clear();

  private:
    struct Told {
        Move move;
        Events seen;
    };
    TableController& table_;
    int seat_;
    bool wanted_ = false;
    std::deque<Told> moves_;
};

class RemoteTable {
  public:
    // The local player's place in the match elsewhere, and where its moves go (false: not sent).
    RemoteTable(SeatTurn turn, std::function<bool(const Move&)> send);

    // What the table is made with to follow the match elsewhere (TableSetup::remote); the table
    // made is attached then. The hooks must not outlive this.
    TableController::Remote hooks();
    void attach(TableController& table) { table_ = &table; }
    TableController* table() const { return table_; }
    // The seats' names as the match elsewhere numbers them.
    void setNames(const std::vector<std::string>& names);
    // One state of the match elsewhere: the events of a move (empty for a view alone) as the local
    // seat saw them and its view after it, both numbered as the match elsewhere numbers seats.
    void push(const Events& seen, const SeatView& view);
    // The match elsewhere refused the local player's move: the player may move again.
    void refused();
    // Counts time (the frame loop's), shows what is due and lays the table out anew when the copy
    // has fallen out of step.
    void tick(float dt);
    // Lays the table out anew from the last view.
    void relay();

    // Called when the player leaves the table (its leave board's yes), before the table goes.
    std::function<void()> onLeave;

    // How often the table was laid out anew (a test and log aid).
    int relays() const { return relays_; }
    // No state waits to be shown.
    bool idle() const { return entries_.empty(); }

    // The round-end board stays this long before the next round is dealt.
    static constexpr float kRoundBoardSeconds = 2.0f;
    // A state not shown after this long puts the table out of step.
    static constexpr float kStuckSeconds = 6.0f;

  private:
    struct Entry {
        Events seen;
        SeatView view;
        RemoteMove move;
        bool started = false;
    };
    Events correct(const Events& made);
    void pumpLocal();
    RemoteSeat* remoteSeat(int seat) const;
    std::vector<std::string> localNames() const;

    TableController* table_ = nullptr;
    SeatTurn turn_;
    std::function<bool(const Move&)> send_;
    std::vector<std::string> names_;
    std::deque<Entry> entries_;
    // How many events of the first entry the table has shown.
    std::size_t cursor_ = 0;
    SeatView last_;
    bool haveView_ = false;
    bool outOfStep_ = false;
    float waited_ = 0, boardUp_ = 0;
    int relays_ = 0;
};
