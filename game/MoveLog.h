#pragma once
// The move log: what the events of a match say to the player, one short sentence each, in English,
// French or Moroccan Arabic written in Latin letters. The human seat is spoken to ("You play",
// "Tu joues", "L3ebti"), the computer seats by name.
//
// A played card and what it does make one sentence ("Reda plays the 2 of cups: you must draw 4");
// the deal tells the human its hand and nothing about the others'; a computer's draw says how
// many cards it took and the human's which ones. Events that a player need not be told (the
// other hands' deal, a check that found the round going on) give no sentence.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Expert.h"
#include "game/Match.h"

enum class LogLanguage : std::uint8_t { English, French, Arabic };

struct MoveLogContext {
    // The names of the computer seats by seat index; the human's (index 0) is not used.
    std::array<std::string, kMaxSeats> names;
    LogLanguage language = LogLanguage::English;
};

// A suit as the sentences name it ("cups", "coupes", "tabqa").
std::string suitName(Suit suit, LogLanguage language);
// A card, with its article for a sentence ("the 2 of cups", "le 2 d'épées", "2 dyal tabqa") or
// bare for a list or a focus ("2 of cups").
std::string cardName(Card card, LogLanguage language, bool article = true);

// The warning that a computer seat holds its last card ("Naima has one card left"), and the
// mark shown by its name while it does ("Last card!").
std::string lastCardSentence(const std::string& who, LogLanguage language);
std::string lastCardMark(LogLanguage language);

// The mark by the pile of who played the card on top ("played by Naima", "played by you").
std::string playedByMark(bool you, const std::string& who, LogLanguage language);

// Where a continued match stands: the card to match, the human's hand, and "Your turn" when it is.
std::vector<std::string> describePosition(const Match& match, const MoveLogContext& context);

// The sentences of the events of one move, in order.
std::vector<std::string> describeEvents(const Events& events, const MoveLogContext& context);

// The expert's advice for the human's seat: the move it would make, then every legal move with its
// chance to win the round as the expert sees it ("The expert would play the 12 of cups. Chance to
// win the round: 12 of cups 54%, 3 of cups 40%, draw 20%"). `best` indexes `moves`.
std::string describeAdvice(const std::vector<WeighedMove>& moves, std::size_t best,
                           LogLanguage language);
