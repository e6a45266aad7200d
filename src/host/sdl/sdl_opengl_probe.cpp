#include "host/sdl/sdl_opengl_probe.hpp"

#include <SDL.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <string>

namespace korvalix {

bool softwareRenderer(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

#ifndef _WIN32
namespace {

// What a hidden window's OpenGL context says it renders with.
bool askOpenGl() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return true;
    bool software = true;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const unsigned char* (*)(unsigned);
        constexpr unsigned glRenderer = 0x1F01;
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = getString ? getString(glRenderer) : nullptr;
        software = !name || softwareRenderer(reinterpret_cast<const char*>(name));
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return software;
}

}  // namespace

#endif

bool openGlIsSoftware() {
#ifdef _WIN32
    // SDL draws with Direct3D there, never through Mesa's rasteriser.
    return false;
#else
    // Asked in a child process of its own: OpenGL, once loaded, stays in a
    // process for good, and Mesa's rasteriser alone would hold some 60 MB of
    // the game's memory for the whole run. The child has ten seconds.
    const pid_t child = fork();
    if (child < 0) return true;
    if (child == 0) {
        alarm(10);
        const bool software = SDL_Init(SDL_INIT_VIDEO) != 0 || askOpenGl();
        _exit(software ? 1 : 0);  // nothing of the game's to close or write
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return true;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

}  // namespace korvalix
