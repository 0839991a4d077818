#pragma once
// The online protocol: JSON text messages over a WebSocket, one object per frame, each naming its
// type in "t". The first message of every connection is a "hello" carrying the protocol version;
// a server refuses any other version and any other first message.
//
// Client to server (every field checked by readClientMessage before anything uses it):
//   hello   v, player, token[, name]   who this is: a 128-bit id and a 128-bit secret (32 hex
//                                      digits each); a first hello registers the pair
//   name    name                       a new display name
//   quick   seats (2..4)               wait for a quick match at a table of that size
//   cancel                             stop waiting
//   table   seats (2..4)               open a private table; the answer carries its code
//   join    code                       sit at a friend's private table
//   start                              the host starts the private table (computers fill it)
//   friendcode                         this player's friend code (made on demand, expiring)
//   addfriend code                     befriend the player whose friend code this is
//   friends                            the friend list with who is on line
//   invite  player                     invite a friend to the private table one hosts
//   invites                            the invitations waiting for this player
//   answer  from, accept               accept (sit down) or refuse an invitation
//   resume  room                       back to one's seat after a dropped connection
//   move    seq, kind[, card | suit]   kind "play" with a card, "draw", or "suit" with a suit
//   view    [seat]                     the current view of one's own seat again
//   chat    emoji (0..kEmojiCount-1)   one of the shipped faces; there is no free text
//   leave                              leave the table: a computer takes the seat
//   board                              the leaderboard's top and one's own rank
//   ping    [seq]
//
// Server to client: welcome, error, queued, table, room, state, chat, over, redirect, friendcode,
// friends, invited, invites, answered, board, pong (written by the functions of net/View.h and
// the server; read by the client through readServerMessage).
//
// A card is its suit letter (b bastos, o oros, c copas, e espadas) and its rank: "b7", "c12".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/Match.h"

namespace net {

inline constexpr int kProtocolVersion = 1;
// The largest frame a client may send; a longer one closes the connection.
inline constexpr std::size_t kMaxClientMessageBytes = 1024;
// The largest frame a server sends (a state with its events stays well below).
inline constexpr std::size_t kMaxServerMessageBytes = 64 * 1024;
// The faces of the emoji strip every picture bucket holds.
inline constexpr int kEmojiCount = 18;
inline constexpr int kMaxNameLength = 16;
// Friend and table codes: letters and digits without the ones read alike (0 O 1 I L).
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kTableCodeLength = 8;
inline constexpr std::size_t kFriendCodeLength = 10;

enum class ClientKind : std::uint8_t {
    Hello,
    Name,
    Quick,
    Cancel,
    Table,
    Join,
    Start,
    FriendCode,
    AddFriend,
    Friends,
    Invite,
    Invites,
    Answer,
    Resume,
    Move,
    View,
    Chat,
    Leave,
    Board,
    Ping,
};

// The type name of a message kind ("hello", ...).
std::string_view clientKindName(ClientKind kind);

struct ClientMessage {
    ClientKind kind = ClientKind::Ping;
    int version = 0;
    std::string player;  // hello: own id; invite: the friend; answer: the inviter
    std::string token;
    std::string name;  // hello (may be empty), name
    std::string code;  // join, addfriend
    std::string room;  // resume
    int seats = 0;     // quick, table
    std::int64_t seq = -1;
    ::Move move;
    int seat = -1;  // view: the seat asked for, -1 when none was named
    int emoji = -1;
    bool accept = false;
};

struct ReadResult {
    std::optional<ClientMessage> message;
    // Why the text was refused; empty when it was read.
    std::string error;
};

// Reads one client frame: at most kMaxClientMessageBytes, one JSON object, a known type, only
// the fields of that type, each of its type and in its range. Never throws.
ReadResult readClientMessage(std::string_view text);

// The frame of a message, as a client writes it (readClientMessage reads it back).
std::string writeClientMessage(const ClientMessage& message);

// "b7", "c12"; "" for no card.
std::string cardText(Card card);
std::optional<Card> cardFromText(std::string_view text);
// "b", "o", "c", "e"; "" for none.
std::string_view suitText(Suit suit);
std::optional<Suit> suitFromText(std::string_view text);

// 32 lower-case hex digits.
bool isIdText(std::string_view text);
// A display name a person may take: 1 to kMaxNameLength letters, digits, spaces, '-', '_' or
// '.', no space at either end, and none of the computer players' names (in any case).
bool isValidDisplayName(std::string_view name);
bool isCodeText(std::string_view text, std::size_t length);

}  // namespace net
