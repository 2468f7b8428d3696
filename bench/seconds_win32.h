// The benchmark programs' clock under Wine: the performance counter, in seconds.
#pragma once

#include "common/windows_header.h"

inline double seconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}
