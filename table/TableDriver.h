#pragma once
// Driving the table from outside as a player's finger would: taps and drags injected through the
// event dispatcher at the sprites' real places, and a stand-in human who plays by the computer's
// rule. The simulator and the tests use it; so can a demo without a window.

#include <string>

#include "engine/core/Node.h"
#include "game/Expert.h"

class TableController;
class Services;

namespace tabledriver {

// Writes picture headers of the table's sizes under dir (enough for sizes and hit tests when the
// real resources are not extracted) and adds dir to the search paths.
// Writes the first bytes of a PNG of w x h pixels (enough for sizes and hit tests) at `file`,
// making its folders; safe when several processes write the same file at once.
void writePngHeader(const std::string& file, unsigned w, unsigned h);
void installPlaceholderPictures(const std::string& dir);
// The same sizes answered without any file (TextureCache stand-ins).
void installPlaceholderSizes();
// A headless director with a 480 x 320 design size, a memory store and recording audio; the
// placeholder pictures are written under `pictureDir`, or, when it is empty, only their sizes are
// known.
// The driver works on `services` from then on.
void installHeadless(Services& services, const std::string& pictureDir);
// The driver works on `services` (a shown game driven from outside: the browser's test hooks).
void drive(Services& services);

engine::Vec2 worldCenter(const engine::Node* node);
void tap(const engine::Node* node, int touchId = 1);
// Touch down on a node, move to `to` in `steps` moves, and optionally lift the finger.
void drag(const engine::Node* node, engine::Vec2 to, int steps, bool release, int touchId = 1);
// The same from a point of the screen.
void dragFrom(engine::Vec2 from, engine::Vec2 to, int steps, bool release, int touchId = 1);
void pressBack();

// The controller of the table scene that runs now; null when the running scene is no table.
TableController* table();

enum class Board { None, SuitChoice, NextRound, GameOver, NoCards, Leave, Hint };
// The board or panel that is waiting for the player, if any.
Board board();
// The same at `table`, the table that table() gives at this moment (a driver that has just asked).
Board board(const TableController* table);
// The button with this tag on the board showing (404 continue, 505 replay, 606 game-over replay,
// 303 back, 5014 no, 5015 yes); null when absent.
engine::Node* boardButton(int tag);

// A finger's gesture in world points: a tap at `from`, or a drag from `from` to `to`.
struct Gesture {
    enum class Kind { None, Tap, Drag };
    Kind kind = Kind::None;
    engine::Vec2 from;
    engine::Vec2 to;
};

// The human is on turn, with the deal done and nothing in flight or held.
bool humanToAct();
// One action of the stand-in human by a computer player's choice (the classic rule unless told):
// drag the chosen card to the drop zone, or tap the pack, or tap the chosen suit on the suit panel.
// Returns false when it was not the human's moment.
bool playHumanByRule(CpuStyle style = CpuStyle::Classic);
// The same action at the same moment, made through the human's input (the calls its touches end
// in: a card played as a tap plays it, the pack's draw, the suit panel's button) rather than by
// injecting the touches; for whole matches played fast. False when it was not the human's moment
// or the local human does not play seat 0.
bool moveHumanByRule(CpuStyle style = CpuStyle::Classic);
// The same, told the board that board() gives at this moment (a driver that has just asked).
bool moveHumanByRule(CpuStyle style, Board now);
// The same, told also the table that table() gives at this moment.
bool moveHumanByRule(TableController* table, CpuStyle style, Board now);
// That action as a gesture, without making it (a driver outside the process makes it: the browser
// tests); Kind::None when it is not the human's moment.
Gesture nextHumanGesture(CpuStyle style = CpuStyle::Classic);

}  // namespace tabledriver
