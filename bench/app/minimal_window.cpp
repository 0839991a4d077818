// The baseline of the start-up and idle measurements: a plain SDL program that opens a window of
// the game's size (or --size WxH) with an accelerated, vsynced renderer, presents one cleared
// frame and exits; with --wait it then waits for events (redrawing when exposed) until the window
// is closed; with --redraw HZ it redraws the whole window HZ times a second (a window-sized
// picture copied and presented, as the table draws its carpet and pieces) until it is closed.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    // --size WxH first, for a window of another size than 1280x720.
    int width = 1280, height = 720;
    if (argc > 2 && std::strcmp(argv[1], "--size") == 0 &&
        std::sscanf(argv[2], "%dx%d", &width, &height) == 2) {
        argc -= 2;
        argv += 2;
    }
    const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
    const double hz = argc > 2 && std::strcmp(argv[1], "--redraw") == 0 ? std::atof(argv[2]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return 1;
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 20, 90, 60, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    for (SDL_Event e; wait && SDL_WaitEvent(&e) && e.type != SDL_QUIT;) {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
    }
    if (hz > 0) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!picture) return 1;
        SDL_FillRect(picture, nullptr, SDL_MapRGBA(picture->format, 20, 90, 60, 255));
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, picture);
        SDL_FreeSurface(picture);
        if (!texture) return 1;
        const auto period = static_cast<Uint32>(1000.0 / hz);
        Uint32 next = SDL_GetTicks();
        for (bool quit = false; !quit;) {
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            next += period;
            // Sleeps in the event wait until the next redraw is due, as the game does.
            for (SDL_Event e;;) {
                const Uint32 now = SDL_GetTicks();
                if (static_cast<Sint32>(next - now) <= 0) break;
                if (SDL_WaitEventTimeout(&e, static_cast<int>(next - now)) && e.type == SDL_QUIT) {
                    quit = true;
                    break;
                }
            }
        }
        SDL_DestroyTexture(texture);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
