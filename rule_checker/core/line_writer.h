// Whole lines to the check's standard output: a line goes out only once it is complete, so that
// a console gets no character cut in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "rule_checker/core/check_console.h"
#include "scanner/core/heap.h"

struct LineWriter {
    CheckConsole& console;
    Heap& heap;
    char* bytes = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    bool failed = false;

    void add(const char* text, size_t size) {
        if (used + size > capacity) {
            size_t grown = capacity ? capacity : 64 * 1024;
            while (grown < used + size) grown *= 2;
            bytes = static_cast<char*>(reallocateZeroed(heap, bytes, grown));
            capacity = grown;
        }
        std::memcpy(bytes + used, text, size);
        used += size;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void number(uint32_t value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", unsigned(value));
        add(digits);
    }
    void endLine() {
        add("\r\n", 2);
        if (used >= 64 * 1024) flush();
    }
    void flush() {
        if (used > 0 && !failed && !console.writeOut(bytes, used)) failed = true;
        used = 0;
    }
};
