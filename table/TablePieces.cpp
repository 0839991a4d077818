/*
 * Makes the table's cards and seats, holding each on the heap so that the plain pointers handed
 * out stay good while the lists grow.
 */
#include "table/TablePieces.h"

TablePieces::TablePieces() : topCard(std::make_shared<TableCard>("", 0)) {}

TablePieces::~TablePieces() = default;

TableCard* TablePieces::makeCard(std::string suitKey, int rank) {
    cards_.push_back(std::make_unique<TableCard>(std::move(suitKey), rank));
    return cards_.back().get();
}

TableSeat* TablePieces::makePlayer(char type, char position, float x, float y) {
    seats_.push_back(std::make_unique<TableSeat>(type, position, x, y));
    return seats_.back().get();
}
