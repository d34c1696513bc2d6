// The floor for the start-up benchmark: the player's window and GL context made with nothing
// else (no project, no plug-ins, no sound, no font), drawing empty frames until it is ended. It
// stamps its first frame as benchstamp does, and, as its "content" frame, the first frame once
// 250 ms have passed since then: a demo's layers run from 250 ms of its clock on, so that is the
// soonest any player keeping the timeline can show a demo's content.
//
// With --flush it also flushes every frame before its swap, as the player's frame loop does:
// where a buffer swap renders nothing (SDL's offscreen driver swaps a pbuffer), only then do its
// clears reach the renderer, as the player's do.
#include "bench/stamp.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    const bool flush = argc == 2 && std::strcmp(argv[1], "--flush") == 0;
    if (argc > 1 && !flush) {
        std::fprintf(stderr, "usage: minimal_window [--flush]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    if (window == nullptr) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    constexpr long long contentAfter = 250LL * 1000000; // nanoseconds
    long long firstFrame = -1;
    bool contentStamped = false;
    for (bool done = false; !done;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            done = done || event.type == SDL_QUIT;
        }
        const long long now = Nanoseconds(CLOCK_MONOTONIC);
        if (firstFrame < 0) {
            firstFrame = now;
            WriteStamp(kFirstFrameStamp);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!contentStamped && now - firstFrame >= contentAfter) {
            contentStamped = true;
            WriteStamp(kContentStamp);
        }
        if (flush) {
            glFlush();
        }
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
