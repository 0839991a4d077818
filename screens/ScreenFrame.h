#pragma once
// The frame the menu's own screens share: the menu's background, a title at the top, the back
// button in the top-right corner (as on the rules screen), and the back key; both pop back to the
// menu below. Also the wooden question board those screens ask a yes-or-no question on.

#include <functional>
#include <string>

#include "engine/core/Node.h"

class SlidingButton;
class Services;

namespace screens {

inline constexpr const char* kScreenFont = "font/DKHobgoblin.otf";
inline constexpr int kFrameBackTag = 1001;
inline constexpr int kFrameTitleTag = 1002;
// The dark board the figures and the option rows stand on, dense enough that the cards of the
// background picture do not show through the text.
inline constexpr engine::Color4B kBackingColour{20, 30, 24, 235};

// Adds the background, the title and the back button to `layer`, and the back key.
void buildScreenFrame(Services& services, engine::Layer* layer, const std::string& title);

// A button in the game's look: the long wooden button with a caption, `scale` of its picture.
std::shared_ptr<SlidingButton> captionButton(const std::string& caption, float scale);

// Opens a board over `layer` asking `question`, with the two answers of the leave-table board.
// `onYes` runs after the board is closed; "no", the back key and the close cross only close it.
// `onClosed`, when given, runs whichever answer closed the board (before `onYes`).
// Returns the board (tag kQuestionTag), which the caller may look into.
inline constexpr int kQuestionTag = 2000;
inline constexpr int kQuestionOverlayTag = 2001;
inline constexpr int kQuestionYesTag = 2002;
inline constexpr int kQuestionNoTag = 2003;
engine::Node* askQuestion(Services& services, engine::Layer* layer, const std::string& question,
                          std::function<void()> onYes, std::function<void()> onClosed = {});
void closeQuestion(engine::Layer* layer);

}  // namespace screens
