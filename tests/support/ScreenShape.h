#pragma once
// The engine and the shared state as the game sets them up in a window of a given size, without
// the window: design points of a fixed height, the picture sizes of the bucket that the height
// picks, and the game's real fonts measuring every label (where they are installed). Screens built
// afterwards are laid out exactly as they would be on that screen, so that LayoutCheck can look at
// them.

#include <string>
#include <vector>

struct WindowShape {
    int width;
    int height;
};

// The window sizes every screen must fit, from the smallest phone to an ultra-wide monitor
// (844×390: a phone held sideways, as the browser build gets it).
const std::vector<WindowShape>& windowShapes();
std::string shapeName(WindowShape shape);

// Writes a PNG header of each catalogued picture at its size in `bucket` ("res480", "res1024" or
// "res2048") under dir.
void writeBucketPictures(const std::string& dir, const std::string& bucket);

// Sets the frame, the design resolution, the bucket's content scale and search paths (pictures
// written under root/<bucket>), the real fonts, and the shared metrics and hand anchors.
// Returns false when the real fonts could not be set up (labels are then estimated).
bool useWindow(WindowShape shape, const std::string& root);
