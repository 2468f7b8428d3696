// The system's text for an error code, the one place that asks FormatMessageA for it: the
// scanner's message boxes and kestrun's start failure both show it.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/windows_header.h"

// Copies the system's message for error, in the ANSI code page and the user's language, into
// text (size bytes, cut to fit); an empty text when the system has none.
inline void systemErrorText(DWORD error, char* text, uint32_t size) {
    text[0] = '\0';
    char* message = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<char*>(&message), 0, nullptr);
    if (!message) return;
    if (length >= size) length = size - 1;
    std::memcpy(text, message, length);
    text[length] = '\0';
    LocalFree(message);
}
