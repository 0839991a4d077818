#pragma once
// A headless table on a 480 x 320 screen with placeholder pictures, a memory store and recording
// audio, the menu stood in for by an empty scene under the table.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "game/Random.h"
#include "game/ViewState.h"
#include "support/TestServices.h"
#include "table/HumanInput.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableDriver.h"
#include "table/TableScene.h"

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pictures_ = (std::filesystem::temp_directory_path() / "vk-table-tests").string();
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
    }
    void TearDown() override {
        if (auto* f = F()) {
            f->onCheckpoint = nullptr;
            f->onRoundScored = nullptr;
            f->onEvent = nullptr;
        }
        engine::Director::getInstance()->reset();
        scope_.reset();
    }

    // Opens a table with n seats; the deal has happened and the human is on turn when it returns.
    void openTable(int players, std::uint32_t seed = 1) {
        scope_.reset();
        random_ = std::make_unique<SeededRandom>(seed);
        scope_ = std::make_unique<ScopedRandomSource>(*random_);
        store()->setIntegerForKey("nbusers", players);
        auto* d = engine::Director::getInstance();
        d->runWithScene(engine::Scene::create());
        d->pushScene(TableScene::createScene(
            testServices(), {players, platform::GameOptions::load(store()), std::nullopt}));
        d->mainLoop(0);
        run(0.6);
    }

    void run(double seconds) { engine::Director::getInstance()->runFor(seconds, 1.f / 60.f); }
    void frame() { engine::Director::getInstance()->mainLoop(1.f / 60.f); }

    static engine::KeyValueStore* store() { return engine::Director::getInstance()->getStore(); }
    static engine::RecordingAudio& audio() {
        return *static_cast<engine::RecordingAudio*>(engine::Director::getInstance()->getAudio());
    }
    // What the running table shows of its own (its seats, cards and panels), and the screen
    // metrics every screen shares.
    static TablePieces* S() { return &F()->pieces(); }
    static ViewState* M() { return ViewState::getInstance(); }
    // The running table's controller (null when no table runs).
    static TableController* F() { return tabledriver::table(); }
    static TableSeat* seat(int i) { return S()->players[static_cast<std::size_t>(i)]; }

    // Finds one of the 40 cards.
    static TableCard* find(Suit suit, int rank) {
        for (TableCard* c : S()->allCards)
            if (c->card() == Card{suit, rank}) return c;
        return nullptr;
    }

    // Puts the table into a prepared position: these hands (on screen, at their homes), this pack
    // and this pile; top defaults to the pile's last card. The turn is given to seat 0.
    void arrange(const std::vector<std::vector<Card>>& hands, const std::vector<Card>& pack,
                 const std::vector<Card>& pile, Card top = {}, int penalty = 0);

    // Where the table's pictures of the cards differ from the model's match (hands in order, pack,
    // pile, seats in, penalty; the seat on turn at a "turn" checkpoint); empty when they agree.
    static std::string viewDiffersFromModel(const char* moment);

    std::string pictures_;
    std::unique_ptr<SeededRandom> random_;
    std::unique_ptr<ScopedRandomSource> scope_;
};
