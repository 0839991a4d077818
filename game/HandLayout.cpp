#include "game/HandLayout.h"

#include "game/ViewState.h"

HandLayout computeHandLayout(float sheetWidth, float sheetHeight, float width, float height,
                             bool bannerStepBack) {
    HandLayout l;
    l.cardWidth = sheetWidth / 5;
    l.cardHeight = sheetHeight * 0.5f;
    l.handGapX = l.cardWidth * 0.5f;
    l.handGapY = l.cardWidth * 0.5f;
    // Both offsets use a fifth of a card's width, not a whole card: the hands were laid out that
    // way from the start and the table's fan is tuned to it.
    l.bottomHandX = width * 0.5f - (l.handGapX * 4 + l.cardWidth / 5) * 0.5f;
    l.bottomHandY = l.cardHeight * 0.5f;
    l.topHandX = bannerStepBack ? l.cardWidth * 2 : l.bottomHandX;
    l.topHandY = height - l.bottomHandY;
    l.leftHandX = l.cardHeight * 0.7f * 0.5f + 3;
    l.leftHandY = height * 0.5f - (l.handGapY * 4 + l.cardWidth / 5) * 0.5f;
    l.rightHandX = width - l.leftHandX;
    l.rightHandY = l.leftHandY;
    return l;
}

void storeHandLayout(const HandLayout& l, ViewState& s) {
    s.cardWidth = l.cardWidth;
    s.cardHeight = l.cardHeight;
    s.handGapX = l.handGapX;
    s.handGapY = l.handGapY;
    s.bottomHandX = l.bottomHandX;
    s.bottomHandY = l.bottomHandY;
    s.topHandX = l.topHandX;
    s.topHandY = l.topHandY;
    s.leftHandX = l.leftHandX;
    s.leftHandY = l.leftHandY;
    s.rightHandX = l.rightHandX;
    s.rightHandY = l.rightHandY;
}
