#pragma once
// The online table: the one table of the game (TableScene) following a match the server plays,
// seen from the player's seat (table/RemoteTable.h: the other seats are RemoteSeats fed by the
// server's states, the player's own moves go to the server and come back as moves, the server's
// round pause replaces the next-round button), with what only online play has over it: the turn
// line with the seconds left before the computer plays for the seat on turn, the quick chat of
// the shipped faces, a leave button, "Reaching the server..." while the connection is down, and
// the result with the place and the new rating.

#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "net/ClientSession.h"

class Services;
class RemoteTable;
class TableController;

class OnlineTableScene : public engine::Layer {
  public:
    static constexpr int kStatusTag = 1703;
    static constexpr int kChatButtonTag = 1705;
    static constexpr int kFacesTag = 1706;
    static constexpr int kLeaveTag = 1707;
    static constexpr int kResultTag = 1708;
    static constexpr int kConnectingTag = 1710;
    static constexpr int kProblemTag = 1711;
    // The overlay's tag in its scene (the table is at 0).
    static constexpr int kOverlayTag = 17;

    static std::shared_ptr<engine::Scene> createScene(Services& services);
    // Writes a line to standard output when the player sits down and when the match ends (the
    // desktop's --log-moves).
    static void setLogToStdout(bool on);
    // `s` with its first %d or %s replaced by `value` (the online texts' one blank).
    static std::string fillIn(std::string s, const std::string& value);
    // The key of the text that tells a player why no server could be reached; nullptr for None.
    static const char* problemKey(net::ConnectProblem problem);
    // The settings key of the room the player sits in (empty once the match is over or left).
    static constexpr const char* kOnlineSeatKey = "online_room";

    bool init() override;
    // The process-wide objects it uses, kept for its whole life, and the table under it.
    bool init(Services& services, std::shared_ptr<RemoteTable> remote);
    void onEnter() override;
    void onExit() override;

    TableController* table() const;
    // Opens the panel of faces to send, or closes it (the chat button's tap).
    void toggleFaces();
    RemoteTable* remote() const { return remote_.get(); }

  private:
    void follow(net::ClientSession::Change change);
    void pushState();
    void tick(float dt);
    void onKey(engine::KeyCode key);
    void showStatus();
    void showConnecting();
    void fitStatus();
    void buildResult();
    void showChat(const net::ClientSession::Chat& chat);
    void leaveTable();
    void backToLobby();
    // Where a seat's chat bubble goes (the seat as the server numbers it).
    engine::Vec2 bubblePlace(int seat) const;
    std::vector<std::string> names() const;

    std::string shownStatus_;
    std::string shownConnecting_;
    std::size_t chatsShown_ = 0;
    bool leaving_ = false;
    bool myTurnShown_ = false;
    std::string text(const char* key) const;
    std::string fill(const char* key, const std::string& value) const;
    Services* services_ = nullptr;
    std::shared_ptr<RemoteTable> remote_;
};
