#pragma once
// Where the four hands sit on the table once the card size is known: a plain function, so every
// bucket and screen shape can be checked directly, and one place that stores it in the shared
// state.

class ViewState;

struct HandLayout {
    float cardWidth = 51, cardHeight = 81;
    float handGapX = 0, handGapY = 0;
    float bottomHandX = 0, bottomHandY = 0;
    float topHandX = 0, topHandY = 0;
    float leftHandX = 0, leftHandY = 0;
    float rightHandX = 0, rightHandY = 0;
};

// The card size from the card sheet (5 cards wide, 2 high) and the hand anchors on a visible area
// of width x height points. With the banner step-back the top hand moves left to leave room for a
// banner at the top of the table.
HandLayout computeHandLayout(float sheetWidth, float sheetHeight, float width, float height,
                             bool bannerStepBack);

// Copies the card size, the gaps and the four anchors into the screen metrics.
void storeHandLayout(const HandLayout& layout, ViewState& shared);
