// The console reporter of the benchmarks that print their figures as ratios: it prints the usual
// lines and keeps every run's real time per iteration, by name and in run order, so a program can
// divide one benchmark's time by another's measured in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

struct ratio_reporter : benchmark::ConsoleReporter {
    std::vector<std::pair<std::string, double>> times;  // run order; failed runs left out

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && r.iterations > 0) times.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
    }

    // Nanoseconds per iteration of the named benchmark, 0 when it did not run.
    double time_of(const char *name) const {
        for (const auto &t : times)
            if (t.first == name) return t.second;
        return 0;
    }
};
