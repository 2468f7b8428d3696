// The check of the rules under faults: every platform call that a check makes is made to fail,
// one call at a time at every point (and from that point on), in every mode, with mavrel running
// and a listing cache in place. No fault may make the check write, post or start anything, and
// every check ends with one of its own exit codes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_run.h"
#include "tests/rule_checker/check_fixture.h"

namespace {

struct Mode {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
};

const Mode modes[] = {
    {"Report", {}, ""},
    {"List", {"--list"}, ""},
    {"WhyPaths", {"--why", ".\\library\\notes\\draft.tmp", ".\\library\\gone.txt", ".\\library\\tools\\edit.exe"}, ""},
    {"WhyFromInput", {"--why", "--stdin"}, ".\\library\\archive\\2019\\report.txt\r\n.\\library\\notes\\todo.txt\r\n"},
};

// The folder of the example with a listing cache that a real run left and mavrel running.
void prepare(MemoryPlatform& platform) {
    Fixture fixture = basicExample();
    fixture.settings += "ScanCache=1\r\n";
    fixture.build(platform);
    auto run = std::make_unique<ScanRun>();
    initRun(*run, platform);
    runToExitCode(*run, ProgressDisplays{});
    platform.advanceSeconds(10);
    platform.openMainWindow(-1);
}

struct Effects {
    std::map<std::string, std::string> files;
    size_t posted = 0;
    int changes = 0;
};

Effects effectsOf(MemoryPlatform& platform) {
    Effects effects;
    for (const std::string& file : platform.filesBelow("C:\\")) effects.files[file] = platform.fileText(file);
    effects.posted = platform.postedMessages.size();
    for (Call call : {Call::createTemporary, Call::writeBytes, Call::flushFile, Call::replaceFile, Call::deleteFile,
                      Call::writeProfileText, Call::postMessage, Call::startProgram})
        effects.changes += platform.calls(call);
    return effects;
}

int check(MemoryPlatform& platform, const Mode& mode) {
    std::vector<CheckArgument> arguments;
    for (const std::string& argument : mode.arguments) arguments.push_back(CheckArgument{argument.c_str(), true});
    MemoryConsole console;
    console.input = mode.input;
    auto run = std::make_unique<ScanRun>();
    try {
        CheckCommandLine commandLine;
        commandLine.arguments = arguments.data();
        commandLine.count = uint32_t(arguments.size());
        return runCheck(*run, platform, console, commandLine);
    } catch (const ProcessEnded& ended) {
        return ended.exitCode;
    }
}

class CheckUnderFaults : public ::testing::TestWithParam<Mode> {};

TEST_P(CheckUnderFaults, NoFaultMakesTheCheckChangeAnything) {
    const Mode& mode = GetParam();
    int calls[int(Call::count)] = {};
    {
        MemoryPlatform platform;
        prepare(platform);
        int before[int(Call::count)];
        for (int c = 0; c < int(Call::count); ++c) before[c] = platform.calls(Call(c));
        check(platform, mode);
        for (int c = 0; c < int(Call::count); ++c) calls[c] = platform.calls(Call(c)) - before[c];
    }
    int tried = 0;
    for (int c = 0; c < int(Call::count); ++c) {
        for (int n = 1; n <= calls[c]; ++n) {
            for (bool onwards : {false, true}) {
                SCOPED_TRACE(std::string(callName(Call(c))) + " #" + std::to_string(n) + (onwards ? " onwards" : ""));
                MemoryPlatform platform;
                prepare(platform);
                Effects before = effectsOf(platform);
                if (onwards) {
                    platform.failFrom(Call(c), n);
                } else {
                    platform.failNext(Call(c), n);
                }
                int exitCode = check(platform, mode);
                platform.clearFailures();
                Effects after = effectsOf(platform);
                EXPECT_TRUE(after.files == before.files) << "a file changed";
                EXPECT_EQ(after.posted, before.posted) << "mavrel was told something";
                EXPECT_EQ(after.changes, before.changes) << "the check asked for a change";
                EXPECT_TRUE(exitCode == checkClean || exitCode == checkFindings || exitCode == checkImpossible)
                    << exitCode;
                ++tried;
            }
        }
    }
    EXPECT_GT(tried, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckUnderFaults, ::testing::ValuesIn(modes),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
