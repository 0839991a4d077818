/*
 * Turns match events, a continued position and move advice into sentences in English, French or
 * Arabic. The language picks a table of patterns, and fill replaces the placeholders in a pattern
 * with the values of a Fill. describeEvents walks the events in order and merges those that belong
 * together (a deal, a draw, a play and its effect) into one sentence, while describePosition uses
 * the same table for a match already under way. Cards and suits get their words from cardName and
 * suitName, and the advice has a small table of its own. Nothing is kept between calls, so a group
 * of events must arrive whole in one call. Seat 0 is the human and gets the second-person forms.
 */
#include "game/MoveLog.h"

#include <string_view>

namespace {

// The sentences of one language. In a pattern, {who} is the seat that acts, {next} the seat that
// a 2 or a 12 hits, {card} and {list} cards, {suit} a suit, {n} and {points} numbers. Each pair
// is the form for the human seat, then the form for a computer seat.
struct Pair {
    std::string_view you, other;
};

// The language tables below fill these fields by position. Nearly all are plain views, so two
// swapped entries still compile and only show up as a wrong sentence: a field added or moved here
// must be added or moved at the same place in every table.
struct Phrases {
    std::string_view turnedUp;
    std::string_view hand;
    Pair play;
    Pair penalty;              // appended to a play; {next} is the seat that must answer or draw
    Pair again;                // appended to a play of a 10
    Pair skipped;              // appended to a play of a 12; {next} is the seat skipped
    std::string_view nameNow;  // appended to the human's 7
    Pair named;
    std::string_view pileReturned;
    // The two forms take different placeholders: one card is told with {card}, several with {n}
    // and {list}.
    std::string_view youDrawOne, youDrawMany;
    std::string_view otherDrawsOne, otherDrawsMany;
    std::string_view roundOver;  // {list} of the seats that leave, then leaveOne or leaveMany
    // In order: the human alone leaves, one computer seat leaves, several computer seats leave,
    // the human leaves together with others. English repeats its text, but French needs a
    // different verb in each case.
    std::string_view leaveYou, leaveOne, leaveMany, leaveWithYou;
    std::string_view matchWon, matchLost;
    std::string_view noCards;
    std::string_view yourTurn;
    std::string_view andWord;
    std::string_view youAlone;    // the human as the only seat that leaves
    std::string_view youPronoun;  // the human in a list of seats that leave
    std::string_view lastCard;    // a computer seat holds its last card
    // Has no placeholder and is handed out as it stands.
    std::string_view lastCardMark;
    Pair playedBy;             // the mark by the pile: who played the card on top
    std::string_view resumed;  // a saved match continued: the card to match
};

constexpr Phrases kEnglish{
    "The first card is {card}",
    "Your hand: {list}",
    {"You play {card}", "{who} plays {card}"},
    {": you must draw {n}", ": {next} must draw {n}"},
    {": play again", " and plays again"},
    {": you are skipped", ": {next} is skipped"},
    ": name a suit",
    {"You name {suit}", "{who} names {suit}"},
    "The cards of the table are shuffled back into the pack",
    "You draw {card}",
    "You draw {n} cards: {list}",
    "{who} draws a card",
    "{who} draws {n} cards",
    "Round over: {list} ",
    "leave the match with {points} points",
    "leaves the match with {points} points",
    "leave the match with {points} points",
    "leave the match with {points} points",
    "You win the match!",
    "You lose the match",
    "No more cards: the round does not count",
    "Your turn",
    " and ",
    "you",
    "you",
    "{who} has one card left",
    "Last card!",
    {"played by you", "played by {who}"},
    "The match goes on: {card} to match",
};

// The parts appended to a play carry their own leading space and punctuation, because French puts
// a space before the colon: "{who} joue le 2 de coupes" followed by " : tu dois piocher 2". The
// human is "tu" when leaving alone ("tu es éliminé") but "toi" in a list ("toi et ... êtes
// éliminés").
constexpr Phrases kFrench{
    "La première carte est {card}",
    "Ta main : {list}",
    {"Tu joues {card}", "{who} joue {card}"},
    {" : tu dois piocher {n}", " : {next} doit piocher {n}"},
    {" : rejoue", " et rejoue"},
    {" : tu passes ton tour", " : {next} passe son tour"},
    " : choisis une couleur",
    {"Tu choisis les {suit}", "{who} choisit les {suit}"},
    "Les cartes de la table retournent dans la pioche",
    "Tu pioches {card}",
    "Tu pioches {n} cartes : {list}",
    "{who} pioche une carte",
    "{who} pioche {n} cartes",
    "Fin de la manche : {list} ",
    "es éliminé avec {points} points",
    "est éliminé avec {points} points",
    "sont éliminés avec {points} points",
    "êtes éliminés avec {points} points",
    "Tu as gagné la partie !",
    "Tu as perdu la partie",
    "Plus de cartes : la manche ne compte pas",
    "À toi de jouer",
    " et ",
    "tu",
    "toi",
    "{who} n'a plus qu'une carte",
    "Dernière carte !",
    {"joué par toi", "joué par {who}"},
    "La partie continue : {card} à suivre",
};

// Moroccan Arabic in Latin letters, in the words of the game's own texts (l3eb, zilk, khtar,
// ma3ayl3abch); the digits 2, 3, 7 and 9 stand for Arabic sounds.
constexpr Phrases kArabic{
    "Lwar9a lwla: {card}",
    "Lwra9 dyalek: {list}",
    {"L3ebti {card}", "{who} l3eb {card}"},
    {": khassek tzilk {n}", ": {next} khasso yzilk {n}"},
    {": 3awed l3eb", " o ghadi y3awed yl3eb"},
    {": nta ma3atl3abch", ": {next} ma3ayl3abch"},
    ": khtar ramz",
    {"Khtariti {suit}", "{who} khtar {suit}"},
    "Lwra9 dyal tabla tkhaltou o rj3o l lkoma",
    "Zlekti {card}",
    "Zlekti {n} dyal lwra9: {list}",
    "{who} zlek war9a",
    "{who} zlek {n} dyal lwra9",
    "Salat ttar7: {list} ",
    "khrejti b {points} no9ta",
    "khrej b {points} no9ta",
    "khrjo b {points} no9ta",
    "khrejtou b {points} no9ta",
    "Rbe7ti lmatch!",
    "Khserti lmatch",
    "Mab9awch lwra9: had ttar7 ma kat7sabch",
    "Dorek",
    " o ",
    "nta",
    "nta",
    "{who} b9at lih ghir war9a wa7da",
    "War9a wa7da!",
    {"l3ebtiha nta", "l3ebha {who}"},
    "Ttar7 kaykemmel: l3eb 3la {card}",
};

// English leaves the switch and is returned at the end, so a value outside the enum gets English
// as well.
const Phrases& phrases(LogLanguage language) {
    switch (language) {
        case LogLanguage::French:
            return kFrench;
        case LogLanguage::Arabic:
            return kArabic;
        case LogLanguage::English:
            break;
    }
    return kEnglish;
}

// Holds views only, so the strings behind them must outlive the call to fill. This is why callers
// first put a card name or a list in a named local instead of assigning a temporary. A field left
// unset prints as nothing, or as 0 for the numbers.
struct Fill {
    std::string_view who, next, card, list, suit;
    int n = 0, points = 0;
};

// Copies the pattern character by character and swaps each {key} for its value. Inserted values
// are not scanned again, so a brace in a seat's name is printed as it is. An unknown key prints
// nothing, and every opening brace in a pattern needs its closing one.
std::string fill(std::string_view pattern, const Fill& f) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            const std::size_t close = pattern.find('}', i);
            // For "{who} plays" with i = 0, close is 4 and the key is the 3 characters from 1,
            // "who". Setting i to 4 afterwards lets the loop's own increment go on at the space.
            const std::string_view key = pattern.substr(i + 1, close - i - 1);
            if (key == "who")
                out += f.who;
            else if (key == "next")
                out += f.next;
            else if (key == "card")
                out += f.card;
            else if (key == "list")
                out += f.list;
            else if (key == "suit")
                out += f.suit;
            else if (key == "n")
                out += std::to_string(f.n);
            else if (key == "points")
                out += std::to_string(f.points);
            i = close;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

}  // namespace

std::string lastCardSentence(const std::string& who, LogLanguage language) {
    Fill f;
    f.who = who;
    return fill(phrases(language).lastCard, f);
}

// The human's form has no placeholder in any of the tables, so `who` matters only when `you` is
// false.
std::string playedByMark(bool you, const std::string& who, LogLanguage language) {
    Fill f;
    f.who = who;
    const Pair& p = phrases(language).playedBy;
    return fill(you ? p.you : p.other, f);
}

// Gives the card to match, then the human's hand if it holds any cards, then whether it is the
// human's turn.
std::vector<std::string> describePosition(const Match& match, const MoveLogContext& context) {
    const Phrases& p = phrases(context.language);
    std::vector<std::string> out;
    Fill f;
    // Kept in a local because f.card only points at it.
    const std::string top = cardName(match.top(), context.language);
    f.card = top;
    out.push_back(fill(p.resumed, f));
    std::vector<std::string> cards;
    for (Card c : match.hand(0)) cards.push_back(cardName(c, context.language, false));
    if (!cards.empty()) {
        const std::string list = join(cards, ", ");
        f.list = list;
        out.push_back(fill(p.hand, f));
    }
    // A human who still has to name a suit is in another phase and gets no such line.
    if (match.phase() == Match::Phase::Turn && match.current() == 0)
        out.push_back(std::string(p.yourTurn));
    return out;
}

std::string lastCardMark(LogLanguage language) {
    return std::string(phrases(language).lastCardMark);
}

std::string suitName(Suit suit, LogLanguage language) {
    // The rows follow the values of LogLanguage and the columns those of Suit, moved down by one.
    // A new language needs a row here as well as its own tables of phrases.
    static constexpr std::array<std::array<std::string_view, 4>, 3> kNames{{
        {"clubs", "coins", "cups", "swords"},
        {"bâtons", "deniers", "coupes", "épées"},
        {"zarwata", "dhab", "tabqa", "seef"},
    }};
    // Must come before the lookup: None has no column, and the shift by one would take it out of
    // the row.
    if (suit == Suit::None) return "";
    return std::string(
        kNames[static_cast<std::size_t>(language)][static_cast<std::size_t>(suit) - 1]);
}

// The rank is written as a number, 10 to 12 included. The article is for a card inside a sentence,
// and lists leave it out; Arabic has no such form and ignores the flag.
std::string cardName(Card card, LogLanguage language, bool article) {
    const std::string rank = std::to_string(card.rank);
    const std::string suit = suitName(card.suit, language);
    switch (language) {
        // In UTF-8 "é" takes more than one byte, so it can't be compared as a single char; rfind
        // from position 0 tests whether the name starts with it.
        case LogLanguage::French: {
            // "de" drops its vowel before one: "le 2 d'épées".
            const bool vowel = !suit.empty() && (suit[0] == 'a' || suit.rfind("é", 0) == 0);
            return (article ? "le " : "") + rank + (vowel ? " d'" : " de ") + suit;
        }
        case LogLanguage::Arabic:
            return rank + " dyal " + suit;
        case LogLanguage::English:
            break;
    }
    return (article ? "the " : "") + rank + " of " + suit;
}

// The loop runs on an index because a play looks ahead and may take the next event with it. Cards
// dealt and drawn are gathered in locals until their group ends, so a CardDrawn whose CardsDrawn
// is not in the same list is never told.
std::vector<std::string> describeEvents(const Events& events, const MoveLogContext& context) {
    const Phrases& p = phrases(context.language);
    const LogLanguage lang = context.language;
    // Empty for the human, whose forms name no one, and for a number that is no seat, such as the
    // -1 turnAfter gives when it finds no turn.
    auto name = [&](int seat) -> std::string_view {
        return seat > 0 && seat < kMaxSeats
                   ? std::string_view(context.names[static_cast<std::size_t>(seat)])
                   : std::string_view();
    };
    auto pick = [](const Pair& pair, bool you) { return you ? pair.you : pair.other; };

    std::vector<std::string> out;
    std::vector<std::string> dealt;
    std::vector<Card> drawnCards;
    // After the human's 10 the next turn is its own again: "play again" has said so.
    bool toldToPlayAgain = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MatchEvent& e = events[i];
        const bool you = e.seat == 0;
        // A new Fill for each event, so that no name or number from an earlier sentence can slip
        // into this one.
        Fill f;
        f.who = name(e.seat);
        switch (e.kind) {
            case MatchEvent::Kind::CardTurnedUp: {
                const std::string card = cardName(e.card, lang);
                f.card = card;
                out.push_back(fill(p.turnedUp, f));
                break;
            }
            case MatchEvent::Kind::CardDealt:
                if (you) dealt.push_back(cardName(e.card, lang, false));
                // The hand is told once the human's run of dealt cards stops: at the end of the
                // list, at an event of another kind or at a card for another seat. Four cards in a
                // row to seat 0 and then one to seat 1 make a single sentence with four cards.
                // Cards dealt to the other seats are not told.
                if (!dealt.empty() &&
                    (i + 1 == events.size() || events[i + 1].kind != MatchEvent::Kind::CardDealt ||
                     events[i + 1].seat != 0)) {
                    const std::string list = join(dealt, ", ");
                    f.list = list;
                    out.push_back(fill(p.hand, f));
                    dealt.clear();
                }
                break;
            case MatchEvent::Kind::CardPlayed: {
                const std::string card = cardName(e.card, lang);
                f.card = card;
                std::string sentence = fill(pick(p.play, you), f);
                // What the card does, told in the same sentence.
                if (i + 1 < events.size()) {
                    // Only the event right after the play counts as its effect.
                    const MatchEvent& effect = events[i + 1];
                    // The seat that a 2 hits is the one the turn goes to next.
                    auto turnAfter = [&]() {
                        // Starts behind the effect, at i + 2. With a play by seat 1, a PenaltyGrew
                        // of 2 and a TurnGiven to seat 0, it returns 0 and the sentence ends in ":
                        // you must draw 2".
                        for (std::size_t k = i + 2; k < events.size(); ++k)
                            if (events[k].kind == MatchEvent::Kind::TurnGiven)
                                return int{events[k].seat};
                        return -1;
                    };
                    // A case that tells the effect also moves i past it, so the main loop doesn't
                    // meet it again. Any other event, such as the end of the round, stays in place
                    // and gets its own turn in the loop.
                    switch (effect.kind) {
                        case MatchEvent::Kind::PenaltyGrew: {
                            const int next = turnAfter();
                            f.next = name(next);
                            f.n = effect.count;
                            sentence += fill(pick(p.penalty, next == 0), f);
                            ++i;
                            break;
                        }
                        case MatchEvent::Kind::AnotherTurn:
                            sentence += fill(pick(p.again, you), f);
                            // False after a computer's 10, so only the human's own 10 silences the
                            // next "your turn".
                            toldToPlayAgain = you;
                            ++i;
                            break;
                        case MatchEvent::Kind::TurnSkipped:
                            f.next = name(effect.seat);
                            sentence += fill(pick(p.skipped, effect.seat == 0), f);
                            ++i;
                            break;
                        case MatchEvent::Kind::SuitToName:
                            // A computer seat gets no prompt, but the event is still passed over;
                            // its choice is told by SuitNamed.
                            if (you) sentence += p.nameNow;
                            ++i;
                            break;
                        default:
                            break;
                    }
                }
                out.push_back(sentence);
                break;
            }
            case MatchEvent::Kind::SuitNamed: {
                const std::string suit = suitName(e.suit, lang);
                f.suit = suit;
                out.push_back(fill(pick(p.named, you), f));
                break;
            }
            case MatchEvent::Kind::PileReturned:
                // With only the top card on the table nothing goes back.
                if (e.count > 0) out.push_back(std::string(p.pileReturned));
                break;
            case MatchEvent::Kind::CardDrawn:
                // Only gathered here; the CardsDrawn that follows makes the sentence.
                drawnCards.push_back(e.card);
                break;
            case MatchEvent::Kind::CardsDrawn: {
                f.n = e.count;
                // The human sees which cards came, the others only how many a seat drew.
                if (you) {
                    std::vector<std::string> drawn;
                    for (Card c : drawnCards)
                        drawn.push_back(cardName(c, lang, drawnCards.size() == 1));
                    const std::string list = join(drawn, ", ");
                    // Both are set because the pattern for one card reads {card} and the one for
                    // several reads {list}. A single card also keeps its article: "You draw the 2
                    // of cups", but "You draw 2 cards: 2 of cups, 5 of coins".
                    f.card = list;
                    f.list = list;
                    out.push_back(fill(drawnCards.size() == 1 ? p.youDrawOne : p.youDrawMany, f));
                } else {
                    out.push_back(fill(e.count == 1 ? p.otherDrawsOne : p.otherDrawsMany, f));
                }
                // Cleared for computer seats too, or their cards would turn up in the human's next
                // draw.
                drawnCards.clear();
                break;
            }
            case MatchEvent::Kind::RoundEnded: {
                std::vector<std::string> leaving;
                bool humanLeaves = false;
                for (int s = 0; s < kMaxSeats; ++s) {
                    if (!e.score.lost(s)) continue;
                    if (s == 0) humanLeaves = true;
                    leaving.push_back(s == 0 ? std::string(p.youPronoun) : std::string(name(s)));
                    // `losers` has one bit per seat, so the value 1 means that seat 0 leaves and
                    // no one else does.
                    if (s == 0 && e.score.losers == 1u) leaving.back() = p.youAlone;
                    // The sentence has room for one number, and it is the score of the last
                    // leaving seat in seat order.
                    f.points = e.score.scores[static_cast<std::size_t>(s)];
                }
                // A round that puts no one out gets no sentence.
                if (leaving.empty()) break;
                std::string list = leaving.front();
                // Commas between the names and the language's "and" before the last: three seats
                // give "you, A and B".
                for (std::size_t k = 1; k < leaving.size(); ++k)
                    list += std::string(k + 1 == leaving.size() ? p.andWord : ", ") + leaving[k];
                f.list = list;
                // The verb agrees with the number of seats and with whether the human is one of
                // them. It is filled separately because it holds {points}, while the opening part
                // holds {list}.
                const std::string_view verb = leaving.size() == 1
                                                  ? (humanLeaves ? p.leaveYou : p.leaveOne)
                                                  : (humanLeaves ? p.leaveWithYou : p.leaveMany);
                out.push_back(fill(p.roundOver, f) + fill(verb, f));
                break;
            }
            case MatchEvent::Kind::MatchEnded:
                out.push_back(std::string(e.score.humanLost ? p.matchLost : p.matchWon));
                break;
            case MatchEvent::Kind::NoCards:
                out.push_back(std::string(p.noCards));
                break;
            case MatchEvent::Kind::TurnGiven:
                if (you && !toldToPlayAgain) out.push_back(std::string(p.yourTurn));
                // Any turn given clears the flag, so one "play again" silences one turn at most.
                toldToPlayAgain = false;
                break;
            // A play directly before one of the first four has already told it and skipped it. One
            // that comes without its play says nothing, and neither do the round's scores.
            case MatchEvent::Kind::PenaltyGrew:
            case MatchEvent::Kind::AnotherTurn:
            case MatchEvent::Kind::TurnSkipped:
            case MatchEvent::Kind::SuitToName:
            case MatchEvent::Kind::RoundScored:
                break;
        }
    }
    return out;
}

namespace {

// Filled by position as well, so the order here is the order in the tables below.
struct AdviceWords {
    const char* play;  // {card}
    const char* draw;
    const char* name;    // {suit}
    const char* chance;  // before the list
    const char* drawItem;
};

// The tables are static, so the reference returned stays valid after the call.
const AdviceWords& adviceWords(LogLanguage language) {
    static const AdviceWords kEnglish{"The expert would play {card}", "The expert would draw",
                                      "The expert would name {suit}",
                                      ". Chance to win the round: ", "draw"};
    static const AdviceWords kFrench{"L'expert jouerait {card}", "L'expert piocherait",
                                     "L'expert choisirait les {suit}",
                                     ". Chances de gagner la manche : ", "piocher"};
    static const AdviceWords kArabic{"Lkhbir kan yl3eb {card}", "Lkhbir kan yzlek",
                                     "Lkhbir kan ykhtar {suit}",
                                     ". Fors bach trbe7 ttar7: ", "tzlek"};
    switch (language) {
        case LogLanguage::French:
            return kFrench;
        case LogLanguage::Arabic:
            return kArabic;
        case LogLanguage::English:
            break;
    }
    return kEnglish;
}

// Works on its own copy of the text and replaces only the first match; without a match the text
// comes back unchanged.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
    const auto at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
    return text;
}

}  // namespace

// Names the best move in a sentence, then lists every move with its chance in the order given, for
// example "The expert would play the 2 of cups. Chance to win the round: 2 of cups 63%, draw 41%".
std::string describeAdvice(const std::vector<WeighedMove>& moves, std::size_t best,
                           LogLanguage language) {
    // Also covers an empty list, where no index is valid.
    if (best >= moves.size()) return {};
    const AdviceWords& w = adviceWords(language);
    auto itemOf = [&](const Move& m) -> std::string {
        // Any kind other than playing a card or naming a suit is shown as a draw, here and in the
        // sentence below.
        switch (m.kind) {
            case Move::Kind::Play:
                return cardName(m.card, language, false);
            case Move::Kind::NameSuit:
                return suitName(m.suit, language);
            default:
                return w.drawItem;
        }
    };
    const Move& chosen = moves[best].move;
    std::string text = chosen.kind == Move::Kind::Play
                           ? replaced(w.play, "{card}", cardName(chosen.card, language))
                       : chosen.kind == Move::Kind::NameSuit
                           ? replaced(w.name, "{suit}", suitName(chosen.suit, language))
                           : std::string(w.draw);
    text += w.chance;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        if (k > 0) text += ", ";
        // The chance is a fraction of 1. Adding 0.5 before the cast, which cuts off the decimals,
        // rounds to the nearest percent: 0.625 gives 62.5 + 0.5 = 63. Each move is rounded by
        // itself, so 0.996 already shows as 100%.
        const int percent = static_cast<int>(moves[k].winChance * 100 + 0.5);
        text += itemOf(moves[k].move) + " " + std::to_string(percent) + "%";
    }
    return text;
}
