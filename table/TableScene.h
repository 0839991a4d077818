#pragma once
// The table: carpet, the stack of child layers every table drawing goes into, the seats with their
// turn bars and name labels, and the start of each round and match.

#include <functional>
#include <memory>
#include <optional>

#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "game/SavedMatch.h"
#include "platform/GameOptions.h"
#include "table/TableController.h"

// What a table is made with.
struct TableSetup {
    // 2, 3 or 4 seats (another count is taken as the nearest); a saved match has its own.
    int seats = 4;
    // The player's options the table plays with (the pace, the flights, the aids).
    platform::GameOptions options;
    // The match to continue instead of dealing a new one.
    std::optional<SavedMatch> saved;
    // A match played elsewhere (an online table): the table follows it (TableController::Remote),
    // its other seats are RemoteSeats (table/RemoteTable.h), and it deals nothing by itself and
    // shows no tutorial.
    std::optional<TableController::Remote> remote{};
};

class TableScene : public engine::Layer {
  public:
    // A table with the process-wide objects it uses (kept for its whole life) and its set-up.
    static std::shared_ptr<engine::Scene> createScene(Services& services, TableSetup setup);
    // The table layer of the director's running scene, if that is a table.
    static TableScene* running(engine::Director& director);

    TableScene() = default;
    ~TableScene() override;
    TableScene(const TableScene&) = delete;
    TableScene& operator=(const TableScene&) = delete;
    bool init(Services& services, TableSetup setup);
    bool init() override;
    void initPlayers();
    void initGame();
    void newGame(bool again);
    void startDealing();
    void replayNewGame();
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    // The window changed shape: the table is laid out again for it, the match as it is.
    void followResize();

    // The table's controller: the match, its seats' input and what the table shows of it. Made
    // with the scene and gone with it.
    TableController* controller() const { return controller_.get(); }
    // Called with each new table's controller before the table deals (tests and the simulator
    // install their hooks there).
    static inline std::function<void(TableController&)> onTableMade;

  private:
    // The last table layer running() found (asked at every frame by the simulator and the
    // tests); cleared when it goes.
    static inline TableScene* lastRunning_ = nullptr;
    void fitCarpet();
    TablePieces* S() const { return &controller_->pieces(); }
    ViewState* M() const { return &services_->view(); }
    engine::Director* D() const { return &services_->director(); }
    int readInt(const char* key, int fallback) const;

    Services* services_ = nullptr;
    TableSetup setup_;
    std::unique_ptr<TableController> controller_;
    engine::Node* carpet_ = nullptr;
};
