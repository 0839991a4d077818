#pragma once
// The online table: what the player's seat may see of a match the server plays, drawn again from
// every view the server sends (its hand face up, the other seats' cards as backs with their counts
// and names, the card on top, the pack, the penalty, the suit to play, whose turn it is and the
// seconds left before the computer plays for that seat). The human's moves go to the server through
// the session; the client never holds another hand, so there is nothing here to decide or to
// leak. Taps on a card or the pack, or the keys (arrows, Enter, D, 1 to 4), make the moves; the
// face button opens the quick chat of the shipped faces.

#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "net/ClientSession.h"

class Services;

class OnlineTableScene : public engine::Layer {
  public:
    static constexpr int kHandTag = 1700;
    static constexpr int kPackTag = 1701;
    static constexpr int kPileTag = 1702;
    static constexpr int kStatusTag = 1703;
    static constexpr int kSuitsTag = 1704;
    static constexpr int kChatButtonTag = 1705;
    static constexpr int kFacesTag = 1706;
    static constexpr int kLeaveTag = 1707;
    static constexpr int kResultTag = 1708;
    static constexpr int kSeatsTag = 1709;
    // A card of the hand: kCardTag + its place in the hand.
    static constexpr int kCardTag = 1720;
    // A suit button of the suit chooser: kSuitTag + the suit's number (Suit::Bastos ...).
    static constexpr int kSuitTag = 1760;

    static std::shared_ptr<engine::Scene> createScene(Services& services);
    // Writes a line to standard output when the player sits down and when the match ends (the
    // desktop's --log-moves).
    static void setLogToStdout(bool on);
    // `s` with its first %d or %s replaced by `value` (the online texts' one blank).
    static std::string fillIn(std::string s, const std::string& value);
    // The settings key of the room the player sits in (empty once the match is over or left).
    static constexpr const char* kOnlineSeatKey = "online_room";

    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    void onEnter() override;
    void onExit() override;

  private:
    void rebuild();
    void follow(net::ClientSession::Change change);
    void tick(float dt);
    void onKey(engine::KeyCode key);
    void buildSeats(engine::Node* root);
    void buildCentre(engine::Node* root);
    void buildHand(engine::Node* root);
    void buildSuitChoice(engine::Node* root);
    void buildResult(engine::Node* root);
    void toggleFaces();
    void showChat(const net::ClientSession::Chat& chat);
    void askLeave();
    void backToLobby();
    // Where a seat sits on the screen (the player's own at the bottom).
    engine::Vec2 seatPlace(int seat) const;

    int selected_ = 0;
    int shownSeconds_ = -1;
    std::size_t chatsShown_ = 0;
    bool leaving_ = false;
    // The text for `key`; `fill` puts `value` in place of its first %d or %s.
    std::string text(const char* key) const;
    std::string fill(const char* key, const std::string& value) const;
    Services* services_ = nullptr;
};
