#pragma once
// The game's side of online play, independent of the screens and of the transport: it says hello
// with the player's identity, asks for matches, tables, friends, invitations and the leaderboard,
// follows the server's answers (a match found elsewhere, a redirect, a table moving after its
// server died), goes back to its seat after any drop or restart, and keeps what its seat may see.
// It decides no rule: the server plays every move; the session only sends the human's.
//
// Time reaches it only through tick(dt), from the frame loop (the wait's countdown, the turn
// timer, a retry's pause). Whoever shows the session reads its fields after `changed` fires.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/Identity.h"
#include "net/Transport.h"
#include "net/View.h"

namespace net {

class ClientSession {
  public:
    enum class Stage : std::uint8_t {
        Connecting,  // no server answered yet, or the connection dropped
        Lobby,       // welcomed, at no table
        Queued,      // waiting for a quick match
        AtTable,     // seated at a table that has not started (a friend's table)
        Playing,     // the match runs
        Over,        // the match ended; `result` holds the places
    };
    // What changed, for the screen to follow.
    enum class Change : std::uint8_t {
        Stage,
        Table,    // the seats' names and kinds, the table's code
        State,    // a new view (and its events)
        Chat,     // `chats` grew
        Friends,  // friends, friend code, invitations
        Board,
        Error,  // `lastError` says which
        Name,
        Reach,  // `connectProblem` changed
    };

    struct SeatInfo {
        std::string name;
        std::string kind;  // "person", "computer", "empty"
    };
    struct Friend {
        std::string player, name;
        bool online = false;
    };
    struct Invitation {
        std::string from, name, code;
    };
    struct BoardLine {
        std::string name;
        int rating = 0;
    };
    struct Board {
        std::vector<BoardLine> top;
        int rank = 0;  // 0: not ranked yet
        int rating = 0;
        std::int64_t played = 0, won = 0;
    };
    struct Chat {
        int seat = -1, emoji = -1;
    };
    struct Result {
        std::vector<int> places, ratings;
    };

    ClientSession(std::unique_ptr<Transport> transport, Identity identity);
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    std::function<void(Change)> changed;

    void start();
    // Counts the waits down by `dt` seconds (the frame loop's time).
    void tick(float dt);

    // Requests; each answer arrives as a change.
    void rename(const std::string& name);
    void quickMatch(int seats);
    void cancelWaiting();
    void openTable(int seats);
    void joinTable(const std::string& code);
    void startTable();
    void askFriendCode();
    void addFriend(const std::string& code);
    void askFriends();
    void invite(const std::string& player);
    void askInvitations();
    void answer(const std::string& from, bool accept);
    void askBoard();
    // Moves of this seat; refused here (false) when it is not this seat's turn or the move is not
    // one the view allows, so nothing is sent in vain. The server decides in the end.
    bool play(Card card);
    bool draw();
    bool nameSuit(Suit suit);
    void chat(int emoji);
    // Leaves the table (a computer takes the seat) or stops waiting; back in the lobby.
    void leave();
    // Forgets a finished match's result: back in the lobby.
    void dismissResult();

    Stage stage() const { return stage_; }
    const Identity& identity() const { return identity_; }
    const std::string& room() const { return room_; }
    int seat() const { return seat_; }
    int seats() const { return seats_; }
    const std::vector<SeatInfo>& seatInfo() const { return seatInfo_; }
    const std::string& tableCode() const { return tableCode_; }
    // The seat's view; none before the first state of a match.
    const std::optional<SeatView>& view() const { return view_; }
    // The events of the last state, as the server sent them (other seats' cards left out).
    const nlohmann::json& lastEvents() const { return lastEvents_; }
    bool myTurn() const;
    // Seconds left: of the wait for a quick match, and of the seat on turn before the computer
    // plays for it.
    float waitLeft() const { return waitLeft_; }
    float turnLeft() const { return turnLeft_; }
    int queuedSeats() const { return queuedSeats_; }
    const std::vector<Chat>& chats() const { return chats_; }
    const std::vector<Friend>& friends() const { return friends_; }
    const std::string& friendCode() const { return friendCode_; }
    const std::vector<Invitation>& invitations() const { return invitations_; }
    const Board& board() const { return board_; }
    const Result& result() const { return result_; }
    // The code of the last "error" (e.g. "not-found", "not-friend", "illegal").
    const std::string& lastError() const { return lastError_; }
    int rating() const { return rating_; }
    // Why the last try to reach a server failed; None once one answered.
    ConnectProblem connectProblem() const { return connectProblem_; }

    // One server frame, as the transport hands it over (public for tests of the session alone).
    void onFrame(const std::string& text);

  private:
    void send(const ClientMessage& m);
    void sendKind(ClientKind kind);
    void onOpened();
    void onClosed();
    void onFailed(ConnectProblem problem);
    void setStage(Stage s);
    void notify(Change c) {
        if (changed) changed(c);
    }
    void resume();
    bool sendMove(const Move& move);
    void onState(const nlohmann::json& msg);
    void onRoom(const nlohmann::json& msg);

    std::unique_ptr<Transport> transport_;
    Identity identity_;
    Stage stage_ = Stage::Connecting;
    bool open_ = false;
    ConnectProblem connectProblem_ = ConnectProblem::None;
    std::string room_;
    int seat_ = -1, seats_ = 0;
    std::vector<SeatInfo> seatInfo_;
    std::string tableCode_;
    std::optional<SeatView> view_;
    nlohmann::json lastEvents_ = nlohmann::json::array();
    float waitLeft_ = 0, turnLeft_ = 0;
    // A resume to send again after this many seconds (a table moving between servers).
    float retryIn_ = -1;
    int queuedSeats_ = 0;
    // What to ask again after a reconnect when no seat is known: the quick match waited for.
    int wantQuick_ = 0;
    std::int64_t seq_ = 0, pendingSeq_ = -1;
    std::vector<Chat> chats_;
    std::vector<Friend> friends_;
    std::string friendCode_;
    std::vector<Invitation> invitations_;
    Board board_;
    Result result_;
    std::string lastError_;
    int rating_ = 0;
};

}  // namespace net
