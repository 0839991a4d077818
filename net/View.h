#pragma once
// What one seat may see of a match, as the server sends it and a client reads it back: its own
// hand, how many cards every hand and the pack hold, the card to match, the penalty, the suit to
// play, who is on turn, who is still in, the last scores, and the move's events with every card
// dealt to or drawn by another seat left out. Another hand and the pack's order are never in it.
//
//   {"t":"state","room":R,"seat":1,"seats":4,"phase":"turn","hand":["b7","c12"],
//    "counts":[5,2,4,3],"pack":20,"top":"o7","suit":"c","pen":0,"turn":2,
//    "active":[true,true,true,false],"scores":[0,0,0,31],"events":[{"k":"played","s":1,"c":"o7"},
//    ...],"seq":12,"turn_ms":30000}
//
// "seq" echoes the client's move that this state answers (-1 otherwise); "turn_ms" is the time
// left to the seat on turn before the computer plays for it.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/Match.h"
#include "game/SeatView.h"

namespace net {

// The seat's view is the model's (game/SeatView.h); the protocol writes and reads it.
using ::cardToMatch;
using ::SeatView;
using ::seatView;

std::string_view phaseText(Match::Phase phase);
std::optional<Match::Phase> phaseFromText(std::string_view text);

// The view's fields, and the events as `seat` may see them.
nlohmann::json viewJson(const SeatView& view);
nlohmann::json eventsJson(const Events& events, int seat);
// The "state" messages of one moment of a match, one per seat, built together: what every seat
// is sent alike is written once. forSeat(seat, seq) is stateMessage(room, match, seat, events,
// seq, turnMs), byte for byte. Keeps references to the match and the events.
class StateFrames {
  public:
    StateFrames(std::string_view room, const Match& match, const Events& events,
                std::int64_t turnMs);
    std::string forSeat(int seat, std::int64_t seq) const;

  private:
    const Match& match_;
    const Events& events_;
    std::string head_, sharedEvents_, middle_, seats_, tail_;
};

// A whole "state" message.
std::string stateMessage(const std::string& room, const Match& match, int seat,
                         const Events& events, std::int64_t seq, std::int64_t turnMs);

// The other server messages, each one frame.
std::string errorMessage(std::string_view code, std::string_view why, std::int64_t seq = -1);

// A server frame read by a client: a JSON object with a string "t", at most
// kMaxServerMessageBytes. Never throws.
std::optional<nlohmann::json> readServerMessage(std::string_view text);
// The view in a "state" message; nothing when a field is missing or malformed.
std::optional<SeatView> readSeatView(const nlohmann::json& state);
// The events of a "state" message (its "events" list, as eventsJson writes it for one seat) at a
// table of `seats`: nothing when one is malformed, of an unknown kind, or names a seat, card,
// suit or count out of range. A card the seat was not shown is an empty card.
std::optional<Events> readEvents(const nlohmann::json& list, int seats);

}  // namespace net
