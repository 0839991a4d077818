/*
 * Keeps the list of computer names filled: the installed source's text, split into pieces,
 * replaces it, and the defaults step in when it is empty.
 */
#include "game/ViewState.h"

#include "game/ComputerNames.h"
#include "game/Rules.h"

std::string (*ViewState::cpuNamesSource)() = nullptr;

ViewState::ViewState() {
    initPlayers();
    testDeviceIds = {"3FA18D733B89C20B3098786CD1618B06", "9B8700699F272F56FBD9B105B89BE935",
                     "A1B2C3D4E5F60718293A4B5C6D7E8F90"};
}

ViewState::~ViewState() = default;

void ViewState::initPlayers() {
    for (std::string_view n : defaultComputerNames()) cpuNames.emplace_back(n);
}

void ViewState::refreshComputerNames() {
    std::string remote = cpuNamesSource ? cpuNamesSource() : std::string();
    if (!remote.empty()) {
        cpuNames.clear();
        for (std::string_view piece : splitNames(remote)) cpuNames.emplace_back(piece);
    }
    // Only an empty list is refilled, so an empty remote answer keeps the names already there.
    if (cpuNames.empty()) initPlayers();
}
