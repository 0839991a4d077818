#pragma once
// The process-wide screen metrics that every screen and the table read: the visible size and its
// middle, the card's size and the hand anchors of the picture bucket, the banner's step back, the
// sound files' extension, and the computer names the tables pick from. The front end and the
// start-up write them (at launch and after a resize); what one table shows is its own
// (table/TablePieces.h). Main thread only.

#include <string>
#include <vector>

#include "engine/core/ProcessWide.h"

// Process-wide through ProcessObjects (getInstance() is the one it made).
class ViewState : public engine::ProcessWide<ViewState> {
  public:
    ViewState();
    ~ViewState();
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;

    // The computer names from the remote configuration, when it has some; a table calls it when
    // it is made.
    void refreshComputerNames();
    // True for the local human's seat (index 0).
    bool isMe(int seat, bool /*unused*/) const { return seat == 0; }
    // Appends the default computer names to cpuNames.
    void initPlayers();

    std::string soundExt = "mp3";
    float visibleWidth = 0, visibleHeight = 0;
    float centerX = 0, centerY = 0;
    float cardWidth = 51, cardHeight = 81;
    float bottomHandX = 0, bottomHandY = 0;
    float topHandX = 0, topHandY = 0;
    float leftHandX = 0, leftHandY = 0;
    float rightHandX = 0, rightHandY = 0;
    float handGapX = 0, handGapY = 0;
    // Every table picks its computer seats' names from this one list, which it shuffles in place
    // (so the order carries over from one table to the next).
    std::vector<std::string> cpuNames;
    std::string resolutionFolder;
    std::vector<std::string> testDeviceIds;
    bool bannerStepBack = false;

    // The remote "CPU_NAMES" value as refreshComputerNames() reads it. The application start
    // installs the remote configuration's answer; unset, the default names stay. A test can feed
    // short lists.
    static std::string (*cpuNamesSource)();
};
