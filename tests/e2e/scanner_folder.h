// One end-to-end test's program folder: mavrelScan.exe placed in a fresh folder with the rules,
// settings, tree and old path list a test writes, run as a user would start it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "scanner/core/hand_off.h"
#include "tests/common/crlf_lines.h"
#include "tests/support/current_test.h"
#include "tests/support/test_files.h"
#include "tests/support/ui_driver.h"

// A run long enough for a cold Wine start and the run's own pauses; longer means it hangs.
constexpr DWORD scannerTimeoutMs = 60000;



struct ScanResult {
    int finished = 0;  // the process ended within the timeout
    DWORD exitCode = 0;
    std::vector<std::string> debugLines;  // only when captured
};

// Everything a test starts through it ends when it goes: the scanners, what they started (a
// restarted stand-in) and the stand-ins.
class ScannerFolder {
public:
    ScannerFolder() = default;
    ScannerFolder(const ScannerFolder&) = delete;
    ScannerFolder& operator=(const ScannerFolder&) = delete;
    ~ScannerFolder();

    // A fresh folder named name with mavrelScan.exe and an empty "data" folder in it. 1 when ready.
    int prepare(const std::string& name);

    const std::string& path() const { return folder_; }
    std::string at(const std::string& relative) const { return files::join(folder_, relative); }
    // A relative path whose full path has exactly fullLength characters: folders of 100
    // characters below first, then a last name that ends in leaf. write and makeFolder make the
    // folders on the way.
    std::string deepRelative(const std::string& first, size_t fullLength, const std::string& leaf) const;

    // Files and folders below the program folder, with exact bytes.
    int write(const std::string& relative, const std::string& bytes);
    int makeFolder(const std::string& relative);
    std::string read(const std::string& relative) const;
    int exists(const std::string& relative) const;

    int rules(const std::string& bytes) { return write("ScanRule.ini", bytes); }
    int settings(const std::string& generalKeys) { return write("mavrelScan.ini", "[GENERAL]\r\n" + generalKeys); }
    std::string pathList() const { return read("data\\path"); }
    // The keys of section GENERAL of mavrelScan.ini in file order, as "key=value".
    std::vector<std::string> savedSettings() const;
    std::string saved(const std::string& key) const;

    // Starts mavrelScan.exe with its command line as the program path in quotes followed by tail,
    // from this folder, and waits for it to end.
    ScanResult run(const std::string& tail = "");
    // The same, receiving what the scanner sends to the debug output.
    ScanResult runCapturingDebugOutput(const std::string& tail = "");
    // Starts mavrelScan.exe and leaves it running; the folder keeps it for the end of the test.
    ui::Process& start(const std::string& tail = "");

    // Places the stand-in main application as mavrel.exe and starts it with arguments; waits
    // until its main window is there. 1 when it is.
    int startStandIn(const std::string& arguments = "");
    // The stand-in's log of starts, titles and close requests, one line each.
    std::vector<std::string> standInLog() const { return crlfLines(read("mavrel.log")); }
    // Waits until the stand-in's log holds a line that begins with text. 1 when it does.
    int waitForLogLine(const std::string& text) const;
    // Whether a window of the stand-in's class is there.
    static int standInRunning() { return FindWindowA(mainWindowClass, nullptr) != nullptr; }

private:
    std::string folder_;
    std::deque<ui::Process> started_;
};

// Holds this process, and the scanners it starts from now on, to the first count processors, until
// it goes; the scanner takes one helper thread fewer than it has processors. count 0 changes
// nothing.
class HeldProcessors {
public:
    explicit HeldProcessors(unsigned count);
    ~HeldProcessors();
    HeldProcessors(const HeldProcessors&) = delete;
    HeldProcessors& operator=(const HeldProcessors&) = delete;
    // Whether the machine has the processors asked for.
    bool held() const { return held_; }

private:
    DWORD_PTR before_ = 0;
    bool held_ = false;
};

// One way a randomised round's runs read folders ahead: the processors the runs are held to (0
// for all) and the key added to their settings (empty for none, when the machine decides).
struct ReadAheadWay {
    const char* name;
    unsigned heldProcessors;
    const char* settingsKey;
};

// The ways the randomised rounds take in turn: the helpers the machine gives, one helper because
// the runs have two processors, and one and eight helpers because the settings say so.
constexpr ReadAheadWay readAheadWays[] = {
    {"the machine's helpers", 0, ""},
    {"one helper on two processors", 2, ""},
    {"one helper by the settings", 0, "ReadAheadHelpers=1\r\n"},
    {"eight helpers by the settings", 0, "ReadAheadHelpers=8\r\n"},
};
constexpr unsigned readAheadWayCount = sizeof readAheadWays / sizeof readAheadWays[0];

// A spare drive letter of this Wine prefix that leads to folder. 1 once Windows sees the drive.
int mapDriveLetter(char letter, const std::string& folder);

