/*
 * Keeps a table's own match in step with one played elsewhere by queueing each state it is sent
 * and replaying it as moves on the copy. push turns a state to local numbering and queues an
 * entry; another seat's move also goes to its RemoteSeat. On each tick the seats or pumpLocal
 * submit the front move, and the events the model makes come back through the correct hook, which
 * swaps cards into place, advances cursor_ and drops the finished entry. A disagreement only sets
 * outOfStep_; the next tick then rebuilds the table from last_ through relay.
 */
#include "table/RemoteTable.h"

#include <memory>

namespace {

// A view without ownership: the Events passed in must outlive it, so callers hold theirs in a
// named variable or an entry.
std::span<const MatchEvent> span(const Events& e) {
    return {e.begin(), e.size()};
}

}  // namespace

// ---- another seat ----------------------------------------------------------------------------

void RemoteSeat::onTurn(const SeatView&) {
    // Made at the next frame (RemoteTable::tick): the table has finished giving the turn.
    wanted_ = true;
}

// Kept even when no turn is waiting, since a move can arrive before the copy reaches that seat's
// turn.
void RemoteSeat::take(const Move& move, const Events& seen) {
    moves_.push_back({move, seen});
}

// The move stays queued until the table takes it. When prepareTold or submitTold returns false,
// both the move and the wanted turn are still there for the next tick.
bool RemoteSeat::pump() {
    if (!wanted_ || moves_.empty()) return false;
    const Told next = moves_.front();
    if (!table_.prepareTold(seat_, next.move, next.seen)) return false;
    // Cleared first: the move may give this seat its turn again before submit returns.
    wanted_ = false;
    moves_.pop_front();
    if (table_.submitTold(seat_, next.move)) return true;
    wanted_ = true;
    moves_.push_front(next);
    return false;
}

// relay calls this before relayFrom, so a turn given while the table is laid out anew is not
// wiped.
void RemoteSeat::clear() {
    wanted_ = false;
    moves_.clear();
}

// ---- the table -------------------------------------------------------------------------------

RemoteTable::RemoteTable(SeatTurn turn, std::function<bool(const Move&)> send)
    : turn_(turn), send_(std::move(send)) {}

TableController::Remote RemoteTable::hooks() {
    TableController::Remote r;
    r.forward = [this](const Move& m) { return send_ && send_(m); };
    r.correct = [this](const Events& made) { return correct(made); };
    r.leave = [this] {
        if (onLeave) onLeave();
    };
    // The local place of the seat numbered 0 elsewhere.
    r.firstSeat = turn_.toLocal(0);
    return r;
}

void RemoteTable::setNames(const std::vector<std::string>& names) {
    names_ = names;
    if (table_) table_->nameSeats(localNames());
}

// Moves each name from its number elsewhere to its local seat. Seats beyond the end of names_ keep
// an empty name, and surplus names are ignored.
std::vector<std::string> RemoteTable::localNames() const {
    std::vector<std::string> out(static_cast<std::size_t>(turn_.seats));
    for (int i = 0; i < turn_.seats && static_cast<std::size_t>(i) < names_.size(); ++i)
        out[static_cast<std::size_t>(turn_.toLocal(i))] = names_[static_cast<std::size_t>(i)];
    return out;
}

// Null without a table or when another kind of controller holds the seat; push treats null as out
// of step.
RemoteSeat* RemoteTable::remoteSeat(int seat) const {
    if (!table_) return nullptr;
    return dynamic_cast<RemoteSeat*>(table_->seatController(seat));
}

void RemoteTable::push(const Events& seen, const SeatView& view) {
    // Updated even while older entries wait, so relay can jump straight to the newest state and
    // drop the queue.
    last_ = turnedView(view, turn_);
    haveView_ = true;
    if (!table_) return;
    if (seen.empty()) {
        // A view alone (after a reconnect): the copy must already be there.
        if (entries_.empty() && seatView(table_->match(), 0) != last_) outOfStep_ = true;
        return;
    }
    const Events local = turnedEvents(seen, turn_);
    const auto move = moveOf(span(local));
    if (!move) {
        outOfStep_ = true;
        return;
    }
    entries_.push_back({local, last_, *move});
    // These moves have no RemoteSeat to make them; pumpLocal does so when their entry reaches the
    // front.
    if (move->move.kind == Move::Kind::NextRound || move->seat == 0) return;
    if (RemoteSeat* seat = remoteSeat(move->seat))
        seat->take(move->move, local);
    else
        outOfStep_ = true;
}

// Called with the events of one model call, which may be just part of a move. With five events in
// the entry, a call making two moves cursor_ to 2, and the next call is compared from the third
// event on; three more finish the entry. The returned events carry the same swaps as the match, so
// the table shows the cards the seat saw.
Events RemoteTable::correct(const Events& made) {
    if (made.empty() || !table_) return made;
    if (entries_.empty()) {
        outOfStep_ = true;
        return made;
    }
    Entry& e = entries_.front();
    const auto seen = span(e.seen);
    // The bound comes first because subspan with an offset past the end is undefined.
    const auto swaps =
        cursor_ <= seen.size() ? swapsAfter(span(made), seen.subspan(cursor_)) : std::nullopt;
    if (!swaps) {
        outOfStep_ = true;
        return made;
    }
    for (const CardSwap& s : *swaps)
        if (!table_->exchangeCards(s.first, s.second)) {
            outOfStep_ = true;
            return made;
        }
    cursor_ += made.size();
    waited_ = 0;
    if (cursor_ >= seen.size()) {
        // The whole move is made: the copy's view must be the seat's.
        if (seatView(table_->match(), 0) != e.view) outOfStep_ = true;
        entries_.pop_front();
        cursor_ = 0;
    }
    return swapped(made, *swaps);
}

void RemoteTable::refused() {
    if (table_) table_->forwardRefused();
}

void RemoteTable::pumpLocal() {
    // A cursor_ above 0 means the front move is partly made and must not be submitted again.
    if (!table_ || entries_.empty() || cursor_ != 0) return;
    Entry& e = entries_.front();
    if (e.move.move.kind == Move::Kind::NextRound) {
        const auto phase = table_->match().phase();
        const bool due = phase == Match::Phase::Idle ||
                         (phase == Match::Phase::RoundOver && boardUp_ >= kRoundBoardSeconds);
        // The entry stays at the front until its events are all matched, so without started each
        // later tick would ask for the round again. It is set before nextRound because correct may
        // pop the entry, leaving e dangling.
        if (e.started || !due) return;
        e.started = true;
        // The table's own next round: the card turned up and the deal are put right as the
        // model makes them (correct).
        table_->nextRound();
        return;
    }
    if (e.move.seat != 0) return;
    // Copies: the entry is gone once the move is made.
    const Move move = e.move.move;
    const Events seen = e.seen;
    if (table_->prepareTold(0, move, seen)) table_->submitTold(0, move);
}

void RemoteTable::tick(float dt) {
    if (!table_) return;
    if (table_->match().phase() == Match::Phase::RoundOver)
        boardUp_ += dt;
    else
        boardUp_ = 0;
    // Time counts only while something is queued, and correct sets it back to 0 after each matched
    // call, so the limit measures a lack of progress.
    if (entries_.empty()) {
        waited_ = 0;
    } else {
        waited_ += dt;
    }
    const bool roundNext =
        !entries_.empty() && entries_.front().move.move.kind == Move::Kind::NextRound;
    // Checked only between moves, as a move half made can leave the copy in a phase that fits
    // neither case.
    if (!entries_.empty() && cursor_ == 0) {
        // The copy moves at once when a move is made (its pictures follow): the next move shown
        // must be one the copy wants now.
        const Match& m = table_->match();
        const bool onTurn =
            m.phase() == Match::Phase::Turn || m.phase() == Match::Phase::NamingSuit;
        const bool between =
            m.phase() == Match::Phase::RoundOver || m.phase() == Match::Phase::Idle;
        if (roundNext ? !between : (!onTurn || m.current() != entries_.front().move.seat))
            outOfStep_ = true;
    }
    // A next round has to wait for the board first, so it gets 6 + 2 + 2 = 10 seconds instead of
    // 6.
    const float limit = kStuckSeconds + (roundNext ? kRoundBoardSeconds + 2.0f : 0.0f);
    if (outOfStep_ || waited_ > limit) {
        relay();
        return;
    }
    for (int i = 1; i < turn_.seats; ++i)
        if (RemoteSeat* seat = remoteSeat(i)) seat->pump();
    pumpLocal();
}

void RemoteTable::relay() {
    outOfStep_ = false;
    waited_ = 0;
    cursor_ = 0;
    // Nothing is lost with the queue: last_ is the view after the newest state pushed.
    entries_.clear();
    for (int i = 1; i < turn_.seats; ++i)
        if (RemoteSeat* seat = remoteSeat(i)) seat->clear();
    if (!haveView_ || !table_) return;
    const auto copy = matchFromView(last_, turn_.toLocal(0));
    if (!copy) return;
    ++relays_;
    table_->relayFrom(*copy, localNames());
}
