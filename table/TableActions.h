#pragma once
// What the human's input may ask of the table's controller. The controller owns its input; the
// input sees the controller only through this and includes nothing of it.

#include "game/Match.h"

class TablePieces;

class TableCard;
class TableSeat;

// What the wooden panel shows; the values are the panel's tags.
enum class DialogMode { None = 0, Leave = 1, GameOver = 2, NoCards = 3, Hint = 5 };

class TableActions {
  public:
    virtual ~TableActions() = default;
    // What the table shows and keeps of its own (its seats, cards and panels).
    virtual TablePieces& pieces() const = 0;
    virtual bool isTurnGiven() const = 0;
    // The seat on turn, as the match has it.
    virtual int seatOnTurn() const = 0;
    virtual DialogMode dialogMode() const = 0;
    virtual void setDialogMode(DialogMode mode) = 0;
    // May this card be played now?
    virtual bool onCardTouched(TableCard* card, TableSeat* seat) = 0;
    // The seat's move, as every seat's reaches the match (TableController::submit): false when
    // the match does not take it now.
    virtual bool submit(int seat, const Move& move) = 0;
    virtual void onAnimateBackCard(TableCard* card) = 0;
    // A card that may not be played now shakes briefly and goes back to its place.
    virtual void refuseCard(TableCard* card) = 0;
    virtual void closeSuitChoice() = 0;
    virtual void nextRound() = 0;
    virtual void replay() = 0;
};
