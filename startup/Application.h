#pragma once
// The application object: what the drawing surface needs, the launch (the picture bucket from the
// screen's height, the design resolution, the search paths, the screen metrics, the host's
// switches, remote configuration and ads, and the wait scene as the first scene), and the frame
// loop stopped in the background and restarted in the foreground.
//
// The backend creates the view (the window or the Android surface) and sets the Director's frame
// size before it calls launch().

#include <string>
#include <vector>

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24, stencil = 8;
    int multisamplingCount = 0;
};

class ProcessObjects;

class Application {
  public:
    static constexpr const char* kViewName = "VornaKorvel";

    // The process-wide objects the program made before anything else; kept for the whole run.
    explicit Application(ProcessObjects& objects) : objects_(objects) {}

    SurfaceAttributes initSurfaceAttributes() const { return {}; }
    // Always true.
    bool launch();
    void enterBackground();
    void enterForeground();

    // The two search paths under a writable directory (ending with '/') for a bucket.
    static std::vector<std::string> searchPathsFor(const std::string& writable,
                                                   const std::string& bucket);

  private:
    ProcessObjects& objects_;
};
