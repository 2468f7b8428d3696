// The text limits of the three programs: a path, a setting or a command line holds at most
// maxTextLength characters, in a buffer of textBufferSize bytes. Messages that tell a user about
// a limit format it from here.
#pragma once

#include <cstdint>

constexpr uint32_t maxTextLength = 519;
constexpr uint32_t textBufferSize = maxTextLength + 1;
