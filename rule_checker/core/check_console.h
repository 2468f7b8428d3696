// The check's standard streams, its arguments and its exit codes: what the program entry and the
// check share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The check's standard streams. Texts are code page bytes with CR LF line ends; how they reach a
// console, a file or a pipe is the platform's business.
class CheckConsole {
public:
    virtual ~CheckConsole() = default;
    // Whole lines, in order; answers 0 when they could not be written.
    virtual int writeOut(const char* bytes, size_t size) = 0;
    virtual void writeError(const char* bytes, size_t size) = 0;
    void writeError(const char* text) { writeError(text, std::strlen(text)); }
    // Up to size bytes of standard input; 0 at its end or when it cannot be read.
    virtual uint32_t readInput(char* buffer, uint32_t size) = 0;
};

// One argument of the check's command line. An argument without an exact spelling in the code
// page has exact false, and its text is only for showing (its other characters as "?"); it may
// then have a short spelling, its path written with the short (8.3) names of its entries, which
// is what the scan lists such an entry by.
struct CheckArgument {
    const char* text = nullptr;
    bool exact = true;
    const char* shortSpelling = nullptr;
};

// Exit codes of the check.
enum CheckExit : int {
    checkClean = 0,        // checked: nothing to warn about, or every path asked about is listed
    checkFindings = 1,     // checked: there are warnings, or some path asked about is not listed
    checkImpossible = 2,   // could not check; standard error says why
};

// The check's command line, split once (check_arguments.h): the arguments before "--rules", and
// the rule text behind it.
struct CheckCommandLine {
    const CheckArgument* arguments = nullptr;
    uint32_t count = 0;
    // Whether an argument was "--rules"; then rules is the text behind it, as mavrelScan would take
    // it as its argument text (exact false when it has no exact spelling in the code page).
    bool rulesGiven = false;
    CheckArgument rules;
};
