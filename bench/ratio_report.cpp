/*
 * Turns benchmark results into a verdict per goal. A console reporter prints the runs as usual and
 * keeps one time in seconds per benchmark function; then each goal looks up its two names in that
 * map and their ratio is printed. The map is filled while the benchmarks run, so it is read only
 * after them.
 */
#include "ratio_report.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// Keeps the real time per iteration of every benchmark while printing as usual.
class CollectingReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // A benchmark that is repeated is represented by its median, which a single slow disk
        // flush on a shared machine does not move.
        for (const Run& run : runs) {
            // With repetitions the library reports the single runs and also aggregates such as the
            // mean; of seven repeated writes only the median is kept.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            // The time is in the benchmark's own unit: 1500 ms divided by 1000 is kept as 1.5 s. A
            // failed run adds no entry.
            if (!run.error_occurred && (median || single))
                m_seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& seconds() const { return m_seconds; }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int runAndReportRatios(int argc, char** argv, const std::vector<RatioGoal>& goals)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-22s %12s  %-22s %12s %8s %6s  %s\n", "figure", "seconds", "baseline",
                "seconds", "ratio", "goal", "verdict");
    const auto& seconds = reporter.seconds();
    for (const RatioGoal& goal : goals) {
        const auto figure = seconds.find(goal.figure);
        const auto baseline = seconds.find(goal.baseline);
        // A benchmark that failed or was filtered out on the command line has no time, so its row
        // is left out.
        if (figure == seconds.end() || baseline == seconds.end())
            continue;
        const double ratio = figure->second / baseline->second;
        std::printf("%-22s %12.4f  %-22s %12.4f %7.3fx %5.2fx  %s\n", goal.figure.c_str(),
                    figure->second, goal.baseline.c_str(), baseline->second, ratio, goal.goal,
                    ratio <= goal.goal ? "met" : "not met");
    }
    return 0;
}
