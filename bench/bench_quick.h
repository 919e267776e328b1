// The benchmarks' quick mode: with VZ_BENCH_QUICK=1 (as `make test` runs each benchmark once) a
// benchmark takes a tiny clip, one iteration and short stretches, prints what it measured and
// judges no figure; it fails only when it could not run. Also the one way every benchmark says
// whether a target was met, so that `make bench` can list them at its end.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace bench_quick {

inline bool on() {
    const char *q = getenv("VZ_BENCH_QUICK");
    return q && *q && strcmp(q, "0") != 0;
}

// `full` normally, `quick` in quick mode.
template <typename T> inline T pick(T full, T quick) { return on() ? quick : full; }

// benchmark::Initialize, with a minimum time per benchmark of a few milliseconds in quick mode.
inline void initialize(int *argc, char **argv) {
    static std::vector<char *> args;
    static char min_time[] = "--benchmark_min_time=0.001";
    args.assign(argv, argv + *argc);
    if (on()) args.push_back(min_time);
    args.push_back(nullptr);
    int n = (int)args.size() - 1;
    benchmark::Initialize(&n, args.data());
    *argc = n;
}

// The verdict printed after a target: "met", "NOT met", or "not judged (quick mode)".
inline const char *verdict(bool met) { return on() ? "not judged (quick mode)" : met ? "met" : "NOT met"; }

// A side of the generated clips: the full size normally, a small one in quick mode.
inline std::string clip_size(const char *full) { return on() ? "320x180" : full; }

}  // namespace bench_quick
