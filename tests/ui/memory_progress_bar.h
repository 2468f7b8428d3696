// The progress bar control in memory, as the real one behaves under Wine: the same range, step
// and position, the same rule for PBM_STEPIT and the same clamping for PBM_SETPOS. The bar
// contract holds it and the real control to one table.
#pragma once

#include <algorithm>
#include <cstdint>

#include "scanner/ui/progress_sinks.h"

struct MemoryProgressBar {
    // PBM_SETRANGE with 0 in the low word: the position is kept inside the new range.
    void setRange(uint16_t maximum) {
        scale.maximum = maximum;
        position = std::clamp(position, 0, int(maximum));
    }
    void setStep(int step) { scale.step = step; }
    void stepIt() { position = positionAfterStep(scale, position); }
    // PBM_SETPOS: a position outside the range becomes its nearer end.
    void setPosition(int wanted) { position = std::clamp(wanted, 0, int(scale.maximum)); }

    BarScale scale;
    int position = 0;
};
