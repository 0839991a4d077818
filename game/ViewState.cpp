#include "game/ViewState.h"

#include "game/ComputerNames.h"
#include "game/Rules.h"

std::string (*ViewState::cpuNamesSource)() = nullptr;

ViewState::ViewState() : topCard(std::make_shared<TableCard>("", 0)) {
    initPlayers();
    testDeviceIds = {"3F2A9C1D7E4B5A60C8D9E0F1A2B3C4D5", "9B8A7C6D5E4F30211203F4E5D6C7B8A9",
                     "A1B2C3D4E5F60718293A4B5C6D7E8F90"};
}

ViewState::~ViewState() = default;

void ViewState::initPlayers() {
    for (std::string_view n : defaultComputerNames()) cpuNames.emplace_back(n);
}

void ViewState::init() {
    gameStarting = false;
    topCard = std::make_shared<TableCard>("", 0);
    tablePile.clear();
    players.clear();
    pack.clear();
    allCards.clear();
    // The cards and seats of the table before the last one are freed now; the last table's stay
    // alive one more generation, as a scene on its way out may still point at them.
    retiredCards_ = std::move(cards_);
    cards_.clear();
    retiredSeats_ = std::move(seats_);
    seats_.clear();
    std::string remote = cpuNamesSource ? cpuNamesSource() : std::string();
    if (!remote.empty()) {
        cpuNames.clear();
        for (std::string_view piece : splitNames(remote)) cpuNames.emplace_back(piece);
    }
    if (cpuNames.empty()) initPlayers();
}

TableCard* ViewState::makeCard(std::string fileName, int code) {
    cards_.push_back(std::make_unique<TableCard>(std::move(fileName), code));
    return cards_.back().get();
}

TableSeat* ViewState::makePlayer(char type, char position, float x, float y) {
    seats_.push_back(std::make_unique<TableSeat>(type, position, x, y));
    return seats_.back().get();
}
