// Runs the registered benchmarks and prints each figure as a ratio to a baseline measured in the
// same run, with its goal. Used by the benchmark programs' main(); single-threaded.
#pragma once

#include <string>
#include <vector>

struct RatioGoal
{
    std::string figure;   // benchmark name of the measured path
    std::string baseline; // benchmark name of what it is compared with
    double goal;          // the ratio that must not be exceeded
};

// Returns the process exit status: 0 when every benchmark ran (goals that are not met are reported,
// not failed, since the figures come from a shared machine).
int runAndReportRatios(int argc, char** argv, const std::vector<RatioGoal>& goals);
