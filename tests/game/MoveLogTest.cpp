/*
 * Checks the sentences the move log makes from match events, in English, French and the Arabic
 * written in Latin letters. Most cases build a small scripted position, make one or two moves and
 * pass the resulting events to describeEvents once per language. Seat 0 is the human and is
 * addressed as "you"; the other seats appear by name. Later tests cover the opening deal, the card
 * and suit names, and the advice text, which is built from weighed moves and not from events.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/CardShorthand.h"
#include "game/MoveLog.h"
#include "game/Random.h"

namespace {

using namespace cards;
using Hands = std::vector<std::vector<Card>>;
using Lines = std::vector<std::string>;

// Names are indexed by seat. Seat 0 is left blank because the log addresses it directly, and a
// two-seat match uses just "Reda" of the rest.
MoveLogContext context(LogLanguage language) {
    MoveLogContext c;
    c.names = {"", "Reda", "Samir", "Nora"};
    c.language = language;
    return c;
}

// A position of `seats` seats with these hands, this pile (last on top) and the pack, the turn on
// `turn`.
Match position(int seats, const Hands& hands, std::vector<Card> pile, std::vector<Card> pack = {},
               int turn = 0, int penalty = 0) {
    Match m(seats);
    // The pack comes before the pile here, the reverse of this helper's own parameters. Both are
    // card vectors, so swapping them would still compile.
    m.startScripted(hands, pack, pile, penalty);
    // A scripted round opens with seat 0; this hands the move to a computer seat where a case
    // needs one.
    m.setTurn(turn);
    return m;
}

struct Case {
    const char* what;
    // A function, so each match is built and played only when the loop reaches its case. It
    // returns the events by value, so they outlive the match.
    std::function<Events()> move;
    Lines en, fr, ar;
};

TEST(MoveLog, EveryKindOfEventInTheThreeLanguages) {
    const std::vector<Case> cases = {
        {"the human's 2 makes the next seat draw",
         [] {
             // The played card, the grown penalty and the turn passed to Reda become one sentence.
             // A turn given to a computer gets no line of its own.
             return position(2, {{C(2), B(5)}, {O(3), E(4)}}, {C(6)}).play(C(2));
         },
         {"You play the 2 of cups: Reda must draw 2"},
         {"Tu joues le 2 de coupes : Reda doit piocher 2"},
         {"L3ebti 2 dyal tabqa: Reda khasso yzilk 2"}},
        {"a computer's 2 on a penalty, against the human",
         [] {
             // The 2 of swords answers by rank, not suit, and raises the pending penalty from 2 to
             // 4. The empty pack does not matter, as nothing is drawn.
             return position(2, {{B(5)}, {E(2), O(4)}}, {C(2)}, {}, 1, 2).play(E(2));
         },
         {"Reda plays the 2 of swords: you must draw 4", "Your turn"},
         {"Reda joue le 2 d'épées : tu dois piocher 4", "À toi de jouer"},
         {"Reda l3eb 2 dyal seef: khassek tzilk 4", "Dorek"}},
        {"the human draws a penalty and is told the cards",
         [] {
             // Cards leave the front of the pack, so the penalty of 2 takes the 1 of coins and the
             // 12 of swords and leaves the 3 of cups.
             return position(2, {{B(5)}, {O(4)}}, {C(2)}, {O(1), E(12), C(3)}, 0, 2).draw();
         },
         {"You draw 2 cards: 1 of coins, 12 of swords"},
         {"Tu pioches 2 cartes : 1 de deniers, 12 d'épées"},
         {"Zlekti 2 dyal lwra9: 1 dyal dhab, 12 dyal seef"}},
        {"one card drawn by the human, one by a computer",
         [] {
             // One match serves both draws: the first passes the turn to Reda, so the second is
             // Reda's. Reda takes the 12 of swords, but the log does not reveal it.
             Match m = position(2, {{B(5)}, {O(4)}}, {C(6)}, {O(1), E(12), C(3)});
             Events ev = m.draw();
             ev.append(m.draw());
             return ev;
         },
         {"You draw the 1 of coins", "Reda draws a card", "Your turn"},
         {"Tu pioches le 1 de deniers", "Reda pioche une carte", "À toi de jouer"},
         {"Zlekti 1 dyal dhab", "Reda zlek war9a", "Dorek"}},
        {"a computer draws a penalty",
         [] {
             return position(2, {{B(5)}, {O(4)}}, {C(2)}, {O(1), E(12), C(3)}, 1, 2).draw();
         },
         {"Reda draws 2 cards", "Your turn"},
         {"Reda pioche 2 cartes", "À toi de jouer"},
         {"Reda zlek 2 dyal lwra9", "Dorek"}},
        {"a 10 of the human: play again, and no separate 'your turn'",
         [] {
             // The turn comes back to the same seat, and "play again" already says so.
             return position(2, {{C(10), B(5)}, {O(4)}}, {C(6)}).play(C(10));
         },
         {"You play the 10 of cups: play again"},
         {"Tu joues le 10 de coupes : rejoue"},
         {"L3ebti 10 dyal tabqa: 3awed l3eb"}},
        {"a 10 of a computer",
         [] {
             return position(2, {{B(5)}, {C(10), O(4)}}, {C(6)}, {}, 1).play(C(10));
         },
         {"Reda plays the 10 of cups and plays again"},
         {"Reda joue le 10 de coupes et rejoue"},
         {"Reda l3eb 10 dyal tabqa o ghadi y3awed yl3eb"}},
        {"a 12 skips the next seat at three",
         [] {
             return position(3, {{C(12), B(5)}, {O(4)}, {E(4)}}, {C(6)}).play(C(12));
         },
         {"You play the 12 of cups: Reda is skipped"},
         {"Tu joues le 12 de coupes : Reda passe son tour"},
         {"L3ebti 12 dyal tabqa: Reda ma3ayl3abch"}},
        {"a 12 that skips the human",
         [] {
             // Seat 0 would follow seat 2, but the 12 passes the turn on to seat 1, so no "Your
             // turn" follows.
             return position(3, {{B(5)}, {O(4)}, {C(12), E(4)}}, {C(6)}, {}, 2).play(C(12));
         },
         {"Samir plays the 12 of cups: you are skipped"},
         {"Samir joue le 12 de coupes : tu passes ton tour"},
         {"Samir l3eb 12 dyal tabqa: nta ma3atl3abch"}},
        {"the human's 7, then the suit it names",
         [] {
             // The 7 leaves the match waiting for a suit, so nameSuit must follow on the same
             // match. The human is prompted to name one; a computer's 7 is reported without a
             // prompt.
             Match m = position(2, {{C(7), B(5)}, {O(4)}}, {C(6)});
             Events ev = m.play(C(7));
             ev.append(m.nameSuit(Suit::Espadas));
             return ev;
         },
         {"You play the 7 of cups: name a suit", "You name swords"},
         {"Tu joues le 7 de coupes : choisis une couleur", "Tu choisis les épées"},
         {"L3ebti 7 dyal tabqa: khtar ramz", "Khtariti seef"}},
        {"a computer's 7 and its suit",
         [] {
             Match m = position(2, {{B(5)}, {C(7), O(4)}}, {C(6)}, {}, 1);
             Events ev = m.play(C(7));
             ev.append(m.nameSuit(Suit::Oros));
             return ev;
         },
         {"Reda plays the 7 of cups", "Reda names coins", "Your turn"},
         {"Reda joue le 7 de coupes", "Reda choisit les deniers", "À toi de jouer"},
         {"Reda l3eb 7 dyal tabqa", "Reda khtar dhab", "Dorek"}},
        {"the human goes out and wins",
         [] {
             // Playing the last card ends the round with 12 + 11 = 23 points in Reda's hand. With
             // two seats, that elimination also ends the match.
             return position(2, {{B(5)}, {O(12), O(11)}}, {B(6)}).play(B(5));
         },
         {"You play the 5 of clubs", "Round over: Reda leaves the match with 23 points",
          "You win the match!"},
         {"Tu joues le 5 de bâtons", "Fin de la manche : Reda est éliminé avec 23 points",
          "Tu as gagné la partie !"},
         {"L3ebti 5 dyal zarwata", "Salat ttar7: Reda khrej b 23 no9ta", "Rbe7ti lmatch!"}},
        {"a computer goes out and the human leaves",
         [] {
             // The expected 23 comes from a 2 and a 3, so a 2 left in hand counts 20 points: 20 +
             // 3.
             return position(2, {{O(2), E(3)}, {B(5)}}, {B(6)}, {}, 1).play(B(5));
         },
         {"Reda plays the 5 of clubs", "Round over: you leave the match with 23 points",
          "You lose the match"},
         {"Reda joue le 5 de bâtons", "Fin de la manche : tu es éliminé avec 23 points",
          "Tu as perdu la partie"},
         {"Reda l3eb 5 dyal zarwata", "Salat ttar7: nta khrejti b 23 no9ta", "Khserti lmatch"}},
        {"two computers tie and leave together; the round goes on to the next",
         [] {
             // 12 + 3 and 10 + 5 tie at 15, above Nora's 1, so both seats leave in one sentence.
             // The human and Nora remain, hence no line about the match ending.
             return position(4, {{B(5)}, {O(12), E(3)}, {C(10), O(5)}, {E(1)}}, {B(6)}).play(B(5));
         },
         {"You play the 5 of clubs", "Round over: Reda and Samir leave the match with 15 points"},
         {"Tu joues le 5 de bâtons",
          "Fin de la manche : Reda et Samir sont éliminés avec 15 points"},
         {"L3ebti 5 dyal zarwata", "Salat ttar7: Reda o Samir khrjo b 15 no9ta"}},
        {"the human ties with a computer",
         [] {
             return position(3, {{O(12), E(3)}, {C(10), O(5)}, {B(5)}}, {B(6)}, {}, 2).play(B(5));
         },
         {"Samir plays the 5 of clubs", "Round over: you and Reda leave the match with 15 points",
          "You lose the match"},
         {"Samir joue le 5 de bâtons",
          "Fin de la manche : toi et Reda êtes éliminés avec 15 points", "Tu as perdu la partie"},
         {"Samir l3eb 5 dyal zarwata", "Salat ttar7: nta o Reda khrejtou b 15 no9ta",
          "Khserti lmatch"}},
        {"the table goes back into the pack before a draw",
         [] {
             // The pack is empty and the 6 on top stays on the table, so the 1 of swords is the
             // one card that returns. That makes the draw certain in spite of the shuffle.
             return position(2, {{B(5)}, {O(4)}}, {E(1), C(6)}).draw();
         },
         {"The cards of the table are shuffled back into the pack", "You draw the 1 of swords"},
         {"Les cartes de la table retournent dans la pioche", "Tu pioches le 1 d'épées"},
         {"Lwra9 dyal tabla tkhaltou o rj3o l lkoma", "Zlekti 1 dyal seef"}},
        {"nothing left to draw",
         [] {
             // The pile holds just its top card, which cannot be returned, so the draw ends the
             // round unscored.
             return position(2, {{B(5)}, {O(4)}}, {C(6)}).draw();
         },
         {"No more cards: the round does not count"},
         {"Plus de cartes : la manche ne compte pas"},
         {"Mab9awch lwra9: had ttar7 ma kat7sabch"}},
    };
    for (const Case& c : cases) {
        const Events events = c.move();
        // An illegal move returns no events, so a wrongly scripted position stops here instead of
        // showing up as a text mismatch.
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(describeEvents(events, context(LogLanguage::English)), c.en) << c.what;
        EXPECT_EQ(describeEvents(events, context(LogLanguage::French)), c.fr) << c.what;
        EXPECT_EQ(describeEvents(events, context(LogLanguage::Arabic)), c.ar) << c.what;
    }
}

// The deal tells the human its own five cards and the first card, nothing of the other hands.
TEST(MoveLog, TheDealTellsTheHumanItsHand) {
    SeededRandom rnd(4);
    ScopedRandomSource scope(rnd);
    Match m(3);
    const Events events = m.startAndDeal();
    const Lines lines = describeEvents(events, context(LogLanguage::English));
    // Exactly three lines, so the cards dealt to the two computers leave no trace in the log.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The first card is " + cardName(m.pile().back(), LogLanguage::English));
    std::string hand = "Your hand: ";
    // The expected line is built from the match itself, in hand order, so it does not depend on
    // what the seed deals. The false argument gives the names without their article, as in a list.
    for (std::size_t i = 0; i < m.hand(0).size(); ++i)
        hand += (i ? ", " : "") + cardName(m.hand(0)[i], LogLanguage::English, false);
    EXPECT_EQ(lines[1], hand);
    EXPECT_EQ(lines[2], "Your turn");
}

TEST(MoveLog, EveryCardHasANameInEveryLanguage) {
    for (LogLanguage lang : {LogLanguage::English, LogLanguage::French, LogLanguage::Arabic})
        for (Suit s : kSuits) {
            EXPECT_FALSE(suitName(s, lang).empty());
            for (int r : kRanks)
                EXPECT_NE(cardName({s, r}, lang).find(std::to_string(r)), std::string::npos);
        }
    // French shortens "de" to "d'" before "épées", and the false argument drops the leading "le".
    EXPECT_EQ(cardName(E(4), LogLanguage::French, false), "4 d'épées");
    EXPECT_EQ(cardName(B(4), LogLanguage::French), "le 4 de bâtons");
}

// The advice names the expert's move and lists every move with its chance, in each language.
TEST(MoveLog, TheAdviceNamesTheMoveAndEveryChance) {
    // The last number of each move is the chance shown, rounded to a whole percent: 0.544 gives
    // 54% and 0.401 gives 40%. The middle number does not appear in the text.
    const std::vector<WeighedMove> moves = {
        {Move::play(C(12)), 0.6, 0.544}, {Move::play(C(3)), 0.4, 0.401}, {Move::draw(), 0.1, 0.2}};
    struct Case {
        LogLanguage language;
        // Index into the moves, and not necessarily the one with the highest chance: the French
        // case picks the draw at 20%.
        std::size_t best;
        const char* expected;
    };
    const Case cases[] = {
        {LogLanguage::English, 0,
         "The expert would play the 12 of cups. Chance to win the round: 12 of cups 54%, 3 of "
         "cups 40%, draw 20%"},
        {LogLanguage::French, 2,
         "L'expert piocherait. Chances de gagner la manche : 12 de coupes 54%, 3 de coupes 40%, "
         "piocher 20%"},
        {LogLanguage::Arabic, 1, "Lkhbir kan yl3eb 3 dyal "},
    };
    for (const Case& c : cases) {
        const std::string text = describeAdvice(moves, c.best, c.language);
        // Tests for a prefix, which lets the Arabic row give just the start of its sentence.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    }
    const std::vector<WeighedMove> suits = {{Move::nameSuit(Suit::Oros), 0.5, 0.25},
                                            {Move::nameSuit(Suit::Copas), 0.5, 0.75}};
    EXPECT_EQ(describeAdvice(suits, 1, LogLanguage::English),
              "The expert would name cups. Chance to win the round: coins 25%, cups 75%");
    // Index 5 lies past the two moves, and the result is an empty text.
    EXPECT_EQ(describeAdvice(suits, 5, LogLanguage::English), "");
}

}  // namespace
