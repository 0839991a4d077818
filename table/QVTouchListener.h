#pragma once
// The human's touches on the table: dragging a hand card onto the drop zone, tapping the pack, a
// suit button, or the buttons of the round boards. Each began handler returns whether it takes the
// touch; the event's current target is the sprite touched.

#include "engine/core/Event.h"
#include "table/TableActions.h"

class QVCardBean;

class QVTouchListener {
  public:
    static QVTouchListener* getInstance();

    bool onTouchBeganPlay(engine::Touch* touch, engine::Event* event);
    void onTouchMovedPlay(engine::Touch* touch, engine::Event* event);
    void onTouchEndedPlay(engine::Touch* touch, engine::Event* event);
    void onTouchCancelledPlay(engine::Touch* touch, engine::Event* event);
    bool onTouchBeganCatch(engine::Touch* touch, engine::Event* event);
    bool onTouchBeganChoix(engine::Touch* touch, engine::Event* event);
    bool onTouchBeganContinue(engine::Touch* touch, engine::Event* event);
    bool onTouchBeganReplay(engine::Touch* touch, engine::Event* event);

    // The controller the touches act on; the table's controller sets itself when it builds a table.
    void setTable(TableActions* table) { table_ = table; }

    void clearTouchState();
    QVCardBean* getTouchedCard() const { return touchedCard_; }

  private:
    QVTouchListener() = default;
    void released();

    QVCardBean* touchedCard_ = nullptr;
    TableActions* table_ = nullptr;
};
