/*
 * Keeps one player's side of the online game: it turns the server's frames into state a screen can
 * read, and the player's wishes into messages. The transport's callbacks feed onFrame(), which
 * updates the fields and then calls notify() with the kind of change. Requests mostly just send,
 * and the stage moves when the server answers. room_ is the thread through lost connections and
 * server changes: while it is set, the next welcome resumes that seat. tick() must be called
 * regularly for the countdowns and the delayed resume.
 */
#include "net/ClientSession.h"

#include <algorithm>

#include "game/Rules.h"
#include "net/Protocol.h"

namespace net {

using json = nlohmann::json;

namespace {

// A missing field or one of another type gives an empty string, where a direct get() would throw.
std::string stringField(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only JSON integers are taken; 2.5 or "7" gives the fallback.
std::int64_t intField(const json& j, const char* key, std::int64_t fallback) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

std::vector<int> intList(const json& j, const char* key) {
    std::vector<int> out;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    // A bad entry becomes 0 instead of being skipped, so positions still match seats: [10, "x",
    // 30] gives 10, 0, 30.
    for (const auto& x : *it) out.push_back(x.is_number_integer() ? x.get<int>() : 0);
    return out;
}

}  // namespace

ClientSession::ClientSession(std::unique_ptr<Transport> transport, Identity identity)
    : transport_(std::move(transport)), identity_(std::move(identity)) {}

// The callbacks hold a plain this, so the session must stay at its address for as long as the
// transport can call them.
void ClientSession::start() {
    if (!transport_) return;
    Transport::Callbacks cb;
    cb.opened = [this] { onOpened(); };
    cb.received = [this](const std::string& f) { onFrame(f); };
    cb.closed = [this] { onClosed(); };
    cb.failed = [this](ConnectProblem p) { onFailed(p); };
    transport_->start(std::move(cb));
}

// Takes seconds. The two countdowns stop at 0, while retryIn_ is idle when negative: 0.25 with
// steps of 0.1 falls below zero on the third tick, and the seat is asked for again.
void ClientSession::tick(float dt) {
    if (waitLeft_ > 0) waitLeft_ = std::max(0.f, waitLeft_ - dt);
    if (turnLeft_ > 0) turnLeft_ = std::max(0.f, turnLeft_ - dt);
    if (retryIn_ >= 0) {
        retryIn_ -= dt;
        if (retryIn_ < 0) resume();
    }
}

// While the connection is closed the message is dropped, not queued; what has to survive is kept
// in fields such as room_ and wantQuick_.
void ClientSession::send(const ClientMessage& m) {
    if (open_ && transport_) transport_->send(writeClientMessage(m));
}

void ClientSession::sendKind(ClientKind kind) {
    ClientMessage m;
    m.kind = kind;
    send(m);
}

// Notifies on a real change only, so callers may set the current stage again.
void ClientSession::setStage(Stage s) {
    if (stage_ == s) return;
    stage_ = s;
    notify(Change::Stage);
}

void ClientSession::onOpened() {
    open_ = true;
    // A problem reported earlier is withdrawn as soon as a connection opens.
    if (connectProblem_ != ConnectProblem::None) {
        connectProblem_ = ConnectProblem::None;
        notify(Change::Reach);
    }
    transport_->send(identity_.hello());
}

void ClientSession::onClosed() {
    // The transport tries again by itself; the seat is kept and resumed after the next welcome.
    open_ = false;
    // No answer can be counted on for a move sent before the loss, and a scheduled resume is
    // pointless until the next welcome.
    pendingSeq_ = -1;
    retryIn_ = -1;
    // A finished match stays on show; dismissResult() picks the next stage from open_.
    if (stage_ != Stage::Over) setStage(Stage::Connecting);
}

void ClientSession::onFailed(ConnectProblem problem) {
    // Repeated attempts failing for the same reason notify once.
    if (problem == connectProblem_) return;
    connectProblem_ = problem;
    notify(Change::Reach);
}

// Clears the waiting move as well, so the state that follows can hand the turn back to the player.
void ClientSession::resume() {
    retryIn_ = -1;
    if (room_.empty()) return;
    ClientMessage m;
    m.kind = ClientKind::Resume;
    m.room = room_;
    pendingSeq_ = -1;
    send(m);
}

// Sorts frames by their type. Unreadable frames and unknown types change nothing.
void ClientSession::onFrame(const std::string& text) {
    const auto msg = readServerMessage(text);
    if (!msg) return;
    const std::string t = (*msg)["t"];
    if (t == "welcome") {
        // The fraction is cut off: 1512.9 becomes 1512.
        rating_ = static_cast<int>(msg->value("rating", 0.0));
        const std::string name = stringField(*msg, "name");
        if (!name.empty() && name != identity_.name) {
            identity_.name = name;
            notify(Change::Name);
        }
        // A seat the server knows of (kept while this game was away or closed) comes first.
        const std::string seated = stringField(*msg, "room");
        if (!seated.empty() && stage_ != Stage::Over) room_ = seated;
        // Resuming comes before any wish for a quick match, and neither a seat nor the lobby
        // replaces a result still on show.
        if (!room_.empty() && stage_ != Stage::Over) return resume();
        // The wish outlives the connection, so a request dropped or lost while it was down is made
        // again here.
        if (wantQuick_ > 0) {
            ClientMessage q;
            q.kind = ClientKind::Quick;
            q.seats = wantQuick_;
            return send(q);
        }
        if (stage_ != Stage::Over) setStage(Stage::Lobby);
    } else if (t == "name") {
        identity_.name = stringField(*msg, "name");
        notify(Change::Name);
    } else if (t == "queued") {
        queuedSeats_ = static_cast<int>(intField(*msg, "seats", 0));
        waitLeft_ = static_cast<float>(intField(*msg, "wait_ms", 0)) / 1000.f;
        setStage(Stage::Queued);
    } else if (t == "cancelled" || t == "left") {
        // The wish goes too, or the next welcome would queue the player again.
        wantQuick_ = queuedSeats_ = 0;
        room_.clear();
        seat_ = -1;
        view_.reset();
        setStage(Stage::Lobby);
    } else if (t == "matched") {
        // Seated at a table another server holds: go there and sit down.
        room_ = stringField(*msg, "room");
        wantQuick_ = 0;
        const std::string server = stringField(*msg, "server");
        if (server.empty()) return resume();
        // room_ is already set, so the welcome on the other server leads to resume().
        transport_->connectTo(server);
    } else if (t == "redirect") {
        const std::string server = stringField(*msg, "server");
        if (!server.empty()) transport_->connectTo(server);
    } else if (t == "room") {
        onRoom(*msg);
    } else if (t == "state") {
        onState(*msg);
    } else if (t == "chat") {
        chats_.push_back({static_cast<int>(intField(*msg, "seat", -1)),
                          static_cast<int>(intField(*msg, "emoji", -1))});
        notify(Change::Chat);
    } else if (t == "over") {
        // The end of some other room is ignored while this session has a room of its own.
        if (stringField(*msg, "room") != room_ && !room_.empty()) return;
        result_.places = intList(*msg, "places");
        result_.ratings = intList(*msg, "ratings");
        if (seat_ >= 0 && static_cast<std::size_t>(seat_) < result_.ratings.size())
            rating_ = result_.ratings[static_cast<std::size_t>(seat_)];
        // Without a room a later welcome has nothing to resume. seat_ and view_ stay for the
        // result until dismissResult().
        room_.clear();
        turnLeft_ = 0;
        setStage(Stage::Over);
    } else if (t == "closed") {
        // The host closed the friend's table before it started.
        room_.clear();
        seat_ = -1;
        view_.reset();
        setStage(Stage::Lobby);
    } else if (t == "friendcode") {
        friendCode_ = stringField(*msg, "code");
        notify(Change::Friends);
    } else if (t == "friends") {
        friends_.clear();
        if (const auto it = msg->find("friends"); it != msg->end() && it->is_array())
            for (const auto& f : *it)
                if (f.is_object())
                    friends_.push_back({stringField(f, "player"), stringField(f, "name"),
                                        f.value("online", false)});
        notify(Change::Friends);
    } else if (t == "invites") {
        invitations_.clear();
        if (const auto it = msg->find("invites"); it != msg->end() && it->is_array())
            for (const auto& i : *it)
                if (i.is_object())
                    invitations_.push_back(
                        {stringField(i, "from"), stringField(i, "name"), stringField(i, "code")});
        notify(Change::Friends);
    } else if (t == "invited") {
        const Invitation inv{stringField(*msg, "from"), stringField(*msg, "name"),
                             stringField(*msg, "code")};
        // A player has one invitation in the list: a new one replaces the old and goes to the end.
        std::erase_if(invitations_, [&](const Invitation& i) { return i.from == inv.from; });
        invitations_.push_back(inv);
        notify(Change::Friends);
    } else if (t == "answer") {
        const std::string from = stringField(*msg, "from");
        std::erase_if(invitations_, [&](const Invitation& i) { return i.from == from; });
        notify(Change::Friends);
    } else if (t == "answered" || t == "invite") {
        notify(Change::Friends);
    } else if (t == "board") {
        board_ = {};
        if (const auto it = msg->find("top"); it != msg->end() && it->is_array())
            for (const auto& l : *it)
                if (l.is_object())
                    board_.top.push_back(
                        {stringField(l, "name"), static_cast<int>(intField(l, "rating", 0))});
        board_.rank = static_cast<int>(intField(*msg, "rank", 0));
        board_.rating = static_cast<int>(intField(*msg, "rating", 0));
        board_.played = intField(*msg, "played", 0);
        board_.won = intField(*msg, "won", 0);
        notify(Change::Board);
    } else if (t == "error") {
        lastError_ = stringField(*msg, "code");
        // Not reported as an error: tick() asks for the seat again after the pause, 0.25 s when
        // the server names none.
        if (lastError_ == "retry") {
            retryIn_ = static_cast<float>(intField(*msg, "retry_ms", 250)) / 1000.f;
            return;
        }
        // The move was refused, so the player may try another in the same turn.
        if (lastError_ == "not-your-turn" || lastError_ == "illegal") pendingSeq_ = -1;
        if (lastError_ == "no-room" || lastError_ == "not-your-seat") {
            // The seat is gone (the match ended while this game was away).
            if (stage_ == Stage::Playing || stage_ == Stage::AtTable ||
                stage_ == Stage::Connecting) {
                room_.clear();
                seat_ = -1;
                view_.reset();
                setStage(Stage::Lobby);
            }
        }
        notify(Change::Error);
    }
}

// Takes over the table's whole description, replacing the earlier one, and ends any wait for a
// quick match.
void ClientSession::onRoom(const json& msg) {
    room_ = stringField(msg, "room");
    seat_ = static_cast<int>(intField(msg, "seat", -1));
    seats_ = static_cast<int>(intField(msg, "seats", 0));
    tableCode_ = stringField(msg, "code");
    wantQuick_ = queuedSeats_ = 0;
    seatInfo_.clear();
    const auto names = msg.find("names");
    const auto kinds = msg.find("kinds");
    // The seat count decides the length, not the lists: 4 seats with 2 names leave seats 2 and 3
    // with their default name.
    for (int i = 0; i < seats_; ++i) {
        SeatInfo s;
        const auto at = static_cast<std::size_t>(i);
        if (names != msg.end() && names->is_array() && at < names->size() &&
            (*names)[at].is_string())
            s.name = (*names)[at].get<std::string>();
        if (kinds != msg.end() && kinds->is_array() && at < kinds->size() &&
            (*kinds)[at].is_string())
            s.kind = (*kinds)[at].get<std::string>();
        seatInfo_.push_back(std::move(s));
    }
    // Sent even when the stage stays the same, as when another player sits down; the seat list is
    // complete by then.
    notify(Change::Table);
    setStage(msg.value("started", false) ? Stage::Playing : Stage::AtTable);
}

void ClientSession::onState(const json& msg) {
    // A late state of a room already left must not overwrite the view.
    if (stringField(msg, "room") != room_) return;
    auto v = readSeatView(msg);
    if (!v || v->seat != seat_) return;
    view_ = std::move(*v);
    const auto events = msg.find("events");
    lastEvents_ = events != msg.end() && events->is_array() ? *events : json::array();
    const auto seq = intField(msg, "seq", -1);
    // With move 7 waiting, a state numbered 5 that still shows this seat's turn leaves it waiting;
    // number 7 or another seat's turn releases it.
    if (seq >= 0 && seq == pendingSeq_) pendingSeq_ = -1;
    // A state that is not the answer to this seat's move may still show its turn again.
    if (view_->turn != seat_) pendingSeq_ = -1;
    turnLeft_ = static_cast<float>(intField(msg, "turn_ms", 0)) / 1000.f;
    setStage(Stage::Playing);
    notify(Change::State);
}

// False while a move is unanswered, which keeps a second tap from sending a second move.
bool ClientSession::myTurn() const {
    return stage_ == Stage::Playing && view_ && view_->turn == seat_ && pendingSeq_ < 0 &&
           (view_->phase == Match::Phase::Turn || view_->phase == Match::Phase::NamingSuit);
}

// Returns true once the move is handed to send(); whether it counts is learned from the next state
// or error. The number is used up only when the connection is open.
bool ClientSession::sendMove(const Move& move) {
    if (!open_) return false;
    ClientMessage m;
    m.kind = ClientKind::Move;
    m.seq = ++seq_;
    m.move = move;
    pendingSeq_ = m.seq;
    send(m);
    return true;
}

bool ClientSession::play(Card card) {
    if (!myTurn() || view_->phase != Match::Phase::Turn) return false;
    // The hand and the rules are checked here first, so an impossible card returns false without a
    // message to the server.
    if (std::find(view_->hand.begin(), view_->hand.end(), card) == view_->hand.end()) return false;
    if (!isLegal(card, cardToMatch(*view_), view_->penalty)) return false;
    return sendMove(Move::play(card));
}

// Allowed even with a playable card in hand; only the turn and the phase are checked here.
bool ClientSession::draw() {
    if (!myTurn() || view_->phase != Match::Phase::Turn) return false;
    return sendMove(Move::draw());
}

bool ClientSession::nameSuit(Suit suit) {
    if (!myTurn() || view_->phase != Match::Phase::NamingSuit || suit == Suit::None) return false;
    return sendMove(Move::nameSuit(suit));
}

// The new name applies here at once, and a "name" message from the server may replace it.
void ClientSession::rename(const std::string& name) {
    if (!isValidDisplayName(name)) return;
    identity_.name = name;
    ClientMessage m;
    m.kind = ClientKind::Name;
    m.name = name;
    send(m);
}

void ClientSession::quickMatch(int seats) {
    if (seats < 2 || seats > kMaxSeats) return;
    // Remembered before sending, so a request made while disconnected goes out after the next
    // welcome.
    wantQuick_ = seats;
    result_ = {};
    chats_.clear();
    ClientMessage m;
    m.kind = ClientKind::Quick;
    m.seats = seats;
    send(m);
}

void ClientSession::cancelWaiting() {
    // Cleared even if the message cannot be sent, so a reconnect does not queue the player again.
    wantQuick_ = 0;
    sendKind(ClientKind::Cancel);
}

// Unlike a quick match, this request is not remembered: made while disconnected, it is dropped.
void ClientSession::openTable(int seats) {
    if (seats < 2 || seats > kMaxSeats) return;
    result_ = {};
    chats_.clear();
    ClientMessage m;
    m.kind = ClientKind::Table;
    m.seats = seats;
    send(m);
}

void ClientSession::joinTable(const std::string& code) {
    ClientMessage m;
    m.kind = ClientKind::Join;
    m.code = code;
    result_ = {};
    chats_.clear();
    send(m);
}

void ClientSession::startTable() {
    sendKind(ClientKind::Start);
}

void ClientSession::askFriendCode() {
    sendKind(ClientKind::FriendCode);
}

void ClientSession::addFriend(const std::string& code) {
    ClientMessage m;
    m.kind = ClientKind::AddFriend;
    m.code = code;
    send(m);
}

void ClientSession::askFriends() {
    sendKind(ClientKind::Friends);
}

void ClientSession::invite(const std::string& player) {
    ClientMessage m;
    m.kind = ClientKind::Invite;
    m.player = player;
    send(m);
}

void ClientSession::askInvitations() {
    sendKind(ClientKind::Invites);
}

void ClientSession::answer(const std::string& from, bool accept) {
    ClientMessage m;
    m.kind = ClientKind::Answer;
    m.player = from;
    m.accept = accept;
    // Accepting leads to a new table, so the last match's result and chat go; declining leaves
    // them.
    if (accept) {
        result_ = {};
        chats_.clear();
    }
    send(m);
}

void ClientSession::askBoard() {
    sendKind(ClientKind::Board);
}

void ClientSession::chat(int emoji) {
    // Valid numbers run from 0 to kEmojiCount - 1; others are ignored.
    if (emoji < 0 || emoji >= kEmojiCount) return;
    ClientMessage m;
    m.kind = ClientKind::Chat;
    m.emoji = emoji;
    send(m);
}

// The room, seat and view stay until the server's "left" clears them.
void ClientSession::leave() {
    wantQuick_ = 0;
    sendKind(ClientKind::Leave);
}

void ClientSession::dismissResult() {
    if (stage_ != Stage::Over) return;
    result_ = {};
    view_.reset();
    seat_ = -1;
    // Losing the connection leaves the Over stage alone, so only here is it decided whether a
    // lobby can be shown.
    setStage(open_ ? Stage::Lobby : Stage::Connecting);
}

}  // namespace net
