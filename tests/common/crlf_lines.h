// The lines of a text with CR LF line ends, for assertions on path lists and settings files.
#pragma once

#include <string>
#include <vector>

// Each line without its CR LF; a last line that has none is marked "<no CR LF>", so that a
// missing line end shows in a comparison.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
