// The read-only platform of the check of the rules.
#include "rule_checker/core/read_only_platform.h"

#include <cstdlib>

void ReadOnlyPlatform::endProcess(int exitCode) {
    inner_.endProcess(exitCode);
    // A platform whose end returns leaves no check to go back to.
    std::abort();
}
