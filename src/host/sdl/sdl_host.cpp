// The SDL2 window host (being written).
