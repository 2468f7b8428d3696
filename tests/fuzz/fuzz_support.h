// What the fuzz targets share: the input as a zero-terminated text, a check that stops the run as
// a crash, and a whole scanner run on the in-memory platform that ends however the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_run.h"
#include "tests/core/memory_platform.h"

// libFuzzer keeps the input that made a check fail, as it does for a crash.
#define FUZZ_CHECK(condition, what)                                                      \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// The bytes as the core sees a file's content: a zero byte ends the text.
inline std::string asText(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t zero = text.find('\0');
    return zero == std::string::npos ? text : text.substr(0, zero);
}

// Runs the scanner to its exit code: the in-memory platform's endProcess throws.
inline int runToExitCode(ScanRun& run, Platform& platform) {
    initRun(run, platform);
    try {
        return runToExitCode(run, ProgressDisplays{});
    } catch (const ProcessEnded& ended) {
        return ended.exitCode;
    }
}

// The pieces of text between occurrences of separator, empty ones dropped: the core's splitting
// written out plainly, as the reference the targets compare against.
inline std::vector<std::string> pieces(const std::string& text, const std::string& separator) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= text.size()) {
        size_t found = text.find(separator, start);
        std::string piece = text.substr(start, found == std::string::npos ? std::string::npos : found - start);
        if (!piece.empty()) result.push_back(piece);
        if (found == std::string::npos) break;
        start = found + separator.size();
    }
    return result;
}

inline std::vector<std::string> entries(const StringList& list) {
    std::vector<std::string> result;
    for (uint32_t i = 0; i < list.count; ++i) result.push_back(list.items[i]);
    return result;
}
