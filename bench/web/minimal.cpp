// The smallest SDL page built the way the game is (same libraries, flags and server): one window,
// the GLES2 renderer, one frame filled and presented, then the page is told. The baseline of the
// start-up measurement (measure.mjs).
#include <SDL.h>
#include <emscripten.h>

namespace {
SDL_Renderer* renderer = nullptr;
bool told = false;

void frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(renderer, 0x1d, 0x6a, 0x38, 0xff);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (!told) {
        told = true;
        EM_ASM({ Module.vkFirstFrame = performance.now(); });
    }
}
}  // namespace

int main() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, 844, 390,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}
