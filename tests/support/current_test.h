// The name of the running GoogleTest test, fit to name its fixture folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

// "Suite.Test", with the "/" of parameterized names turned into "-": the one name by which a
// test's fixture folder and its counts for the reliability table are known.
inline std::string currentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '-';
    }
    return name;
}
