// How the game loads every one of its sounds.
#pragma once

#include "platform/library.h"

// Three playback buffers a sound: one played again while it plays overlaps
// up to three deep.
constexpr int kSoundBuffers = 3;

inline int loadGameSound(const char* path) { return lib::loadSound(path, kSoundBuffers, -1); }
