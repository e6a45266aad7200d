#pragma once
// Whether the OpenGL the window would draw with is a real GPU's or Mesa's
// software rasteriser (llvmpipe, softpipe, swrast). Without a GPU, OpenGL
// costs a quarter of a core to show a picture that the window's own surface
// shows for one percent: the window then draws on its surface instead.
#include <string_view>

namespace korvalix {

// The GL_RENDERER string names a software rasteriser.
bool softwareRenderer(std::string_view glRenderer);

// Asks OpenGL through a hidden window, in a child process, before the
// game's own video starts; true also when there is no OpenGL at all.
bool openGlIsSoftware();

}  // namespace korvalix
