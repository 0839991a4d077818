#pragma once
// The table: carpet, the stack of child layers every table drawing goes into, the seats with their
// turn bars and name labels, and the start of each round and match.

#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "table/TableController.h"

class TableScene : public engine::Layer {
  public:
    static std::shared_ptr<engine::Scene> createScene();
    // The table layer of the running scene, if the running scene is a table.
    static TableScene* running();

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
    void fitCarpet();
    std::unique_ptr<TableController> controller_ = std::make_unique<TableController>();
    engine::Node* carpet_ = nullptr;
};
