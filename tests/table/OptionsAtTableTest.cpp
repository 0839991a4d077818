// The player's options at the table: the voice lines apart from the other sounds, the card
// flights' speed and the computer's pace, all through the same table code.

#include <algorithm>
#include <string>

#include "TableFixture.h"
#include "game/CardShorthand.h"
#include "platform/GameOptions.h"
#include "support/TestServices.h"
#include "ui/PlayerSettings.h"

using namespace engine;
using namespace cards;
using platform::CpuPace;
using platform::FlightSpeed;
using platform::GameOptions;

namespace {

class OptionsTableTest : public TableTest {
  protected:
    // A fresh two-seat table set up with these options, past the tutorial's deal.
    void openWith(const GameOptions& options) {
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        options.save(*store());
        openTable(2);
    }
};

bool played(const std::string& part) {
    auto* audio = static_cast<RecordingAudio*>(Director::getInstance()->getAudio());
    for (const std::string& f : audio->played)
        if (f.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(OptionsTableTest, TheVoiceLinesFollowTheirOwnOptionAndTheSoundSwitchStillSilencesAll) {
    const struct {
        bool sound, voice;
        bool heardVoice, heardDraw;
    } cases[] = {{true, true, true, true}, {true, false, false, true}, {false, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("sound ") + (c.sound ? "on" : "off") + ", voice " +
                     (c.voice ? "on" : "off"));
        GameOptions options;
        options.sound = c.sound;
        options.voiceLines = c.voice;
        openWith(options);
        seat(1)->setName("Zarkun");
        arrange({{O(4), C(6)}, {B(5), E(6)}}, {B(1), B(3), C(1)}, {O(3)});
        audio().played.clear();
        tabledriver::playHumanByRule();  // the 4 of oros; seat 1 cannot follow and draws
        run(2.0);
        EXPECT_EQ(seat(1)->getCards().size(), 3u);
        EXPECT_EQ(played("/zarkun/"), c.heardVoice);
        EXPECT_EQ(played("/draw."), c.heardDraw);
    }
}

TEST_F(OptionsTableTest, ThePaceOptionsSetTheFlightsAndTheComputersDelay) {
    const struct {
        CpuPace pace;
        FlightSpeed speed;
        double flight, think;
    } cases[] = {{CpuPace::Normal, FlightSpeed::Normal, 0.2, 1.0},
                 {CpuPace::Fast, FlightSpeed::Fast, 0.1, 0.4},
                 {CpuPace::Instant, FlightSpeed::Normal, 0.2, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(platform::paceName(c.pace)) + " / " +
                     platform::flightName(c.speed));
        GameOptions options;
        options.cpuPace = c.pace;
        options.flightSpeed = c.speed;
        openWith(options);
        arrange({{O(4), C(6)}, {O(5), E(6)}}, {B(1), B(3), C(1)}, {O(3)});
        auto* d = Director::getInstance();
        double released = -1, landed = -1, turnAtSeatOne = -1, seatOneMoved = -1;
        F()->onCheckpoint = [&](const char* moment) {
            const std::string m = moment;
            if (m == "landing" && landed < 0) landed = d->getTotalTime();
            if (m == "turn" && F()->match().current() == 1 && turnAtSeatOne < 0)
                turnAtSeatOne = d->getTotalTime();
        };
        F()->onEvent = [&](const MatchEvent& e) {
            if (e.kind == MatchEvent::Kind::CardPlayed && e.seat == 1 && seatOneMoved < 0)
                seatOneMoved = d->getTotalTime();
        };
        released = d->getTotalTime();
        ASSERT_TRUE(tabledriver::playHumanByRule());
        run(2.5);
        F()->onEvent = nullptr;
        const double frameTime = 1.0 / 60;
        ASSERT_GE(landed, 0);
        ASSERT_GE(seatOneMoved, 0);
        // A flight ends on the frame after its last step; the landing then waits one more.
        EXPECT_NEAR(landed - released, c.flight, 2.5 * frameTime);
        EXPECT_NEAR(seatOneMoved - turnAtSeatOne, c.think, 1.5 * frameTime);
        EXPECT_FLOAT_EQ(F()->pace().flight(0.2f), static_cast<float>(c.flight));
    }
}

// The two aids, each off by default: the cards that may be played stand higher than the others,
// and the pack is pointed at when drawing is all the human may do; both go once the human moves.
TEST_F(OptionsTableTest, TheAidsLiftThePlayableCardsAndPointAtThePack) {
    const struct {
        bool lift, point;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("lift ") + (c.lift ? "on" : "off") + ", point " +
                     (c.point ? "on" : "off"));
        GameOptions options;
        options.liftPlayable = c.lift;
        options.pointAtPack = c.point;
        openWith(options);
        auto bottom = [](Suit suit, int rank) {
            const Node* sp = find(suit, rank)->getShownSprite().get();
            return sp->convertToWorldSpace({0, 0}).y;
        };
        // The 4 of oros may go on the 3 of oros, the 6 of copas may not.
        arrange({{O(4), C(6)}, {B(5), E(6)}}, {B(1), B(3), C(1)}, {O(3)});
        EXPECT_EQ(bottom(Suit::Oros, 4) > bottom(Suit::Copas, 6) + 1, c.lift);
        EXPECT_FALSE(S()->wizardGlow->isVisible());
        tabledriver::playHumanByRule();  // the 4 flies to the table from its middle, lifted or not
        EXPECT_FLOAT_EQ(find(Suit::Oros, 4)->getShownSprite()->getAnchorPoint().y, 0.5f);

        // Nothing matches the 3 of oros: drawing is all there is.
        arrange({{C(6), E(5)}, {B(5), E(6)}}, {B(1), B(3), C(1)}, {O(3)});
        EXPECT_EQ(S()->wizardGlow->isVisible(), c.point);
        EXPECT_EQ(bottom(Suit::Copas, 6), bottom(Suit::Espadas, 5));
        tabledriver::playHumanByRule();  // taps the pack
        EXPECT_FALSE(S()->wizardGlow->isVisible());
        run(2.5);
    }
}

// The language chosen on the options screen is the table's too, over the device's: the move log
// (and what is spoken of it), the computer seats' level words, the boards' texts.
TEST_F(OptionsTableTest, TheTableSpeaksTheLanguageChosenOverTheDevices) {
    const struct {
        const char* chosen;
        LanguageType device;
        const char* turn;  // the log's "your turn"
        const char* level;
    } cases[] = {{"ar", LanguageType::ENGLISH, "Dorek", "3adi"},
                 {"fr", LanguageType::ARABIC, "À toi de jouer", "Classique"},
                 {"", LanguageType::FRENCH, "À toi de jouer", "Classique"},
                 {"en", LanguageType::FRENCH, "Your turn", "Classic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        tabledriver::installHeadless(testServices(), pictures_);
        Director::getInstance()->getDevice()->setCurrentLanguage(c.device);
        playersettings::setChosenLanguage(c.chosen);
        store()->setIntegerForKey("smartwizard", 0);
        openTable(2);
        const auto& log = F()->moveLog();
        EXPECT_NE(std::find(log.begin(), log.end(), c.turn), log.end())
            << (log.empty() ? "" : log.back());
        EXPECT_NE(F()->nameWithLevel(seat(1)).find(c.level), std::string::npos)
            << F()->nameWithLevel(seat(1));
    }
    Director::getInstance()->getDevice()->setCurrentLanguage(LanguageType::ENGLISH);
}

}  // namespace
