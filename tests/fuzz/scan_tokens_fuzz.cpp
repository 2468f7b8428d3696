// Fuzz target: a scan spec cut into tokens at ",", every token trimmed and traced, the base
// folder's trailing "\" stripped unless it is the second byte of a two-byte character.
#include "tests/fuzz/fuzz_support.h"

#include <memory>

#include "scanner/core/scanners.h"

namespace {

std::string trimmed(const std::string& token) {
    size_t start = token.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return token.substr(start, token.find_last_not_of(" \t") - start + 1);
}

// Whether the last byte of text is a "\" of its own, walking the code page's two-byte characters.
bool endsInRealBackslash(MemoryPlatform& platform, const std::string& text) {
    if (text.empty() || text.back() != '\\') return false;
    size_t i = 0;
    while (i + 1 < text.size()) i += platform.isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    return i == text.size() - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryPlatform platform;
    auto run = std::make_unique<ScanRun>();
    initRun(*run, platform);

    const std::string spec = asText(data, size);
    std::string buffer = spec;
    StringList tokens;
    create(tokens, run->heap, 2);
    tokeniseSpec(platform, run->heap, tokens, buffer.data());

    std::vector<std::string> expected, trace;
    for (const std::string& piece : pieces(spec, ",")) {
        expected.push_back(trimmed(piece));
        trace.push_back(expected.back() + "\n");
    }
    if (!expected.empty() && endsInRealBackslash(platform, expected[0])) expected[0].pop_back();
    FUZZ_CHECK(entries(tokens) == expected, "tokens differ from the scan spec's pieces");
    FUZZ_CHECK(platform.debugLines == trace, "the trace differs from the trimmed tokens");
    destroy(tokens);
    return 0;
}
