// Runs the registered benchmarks and then prints, for each pair of cases
// named "<what>/ours" and "<what>/<yardstick>", how long ours takes as a
// multiple of the yardstick's time: "ours takes 1.80x the time of nlohmann"
// reads as a time goal does ("at most 2x the time"), so above 1 is slower.
//
// With --benchmark_repetitions=N each case runs N times; the ratio uses the
// median of the N runs of each case, never the last one alone.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// VARNOK_BENCH_SMOKE=1 asks for a tiny run (CI runs every benchmark once).
inline bool smoke() {
  const char* s = std::getenv("VARNOK_BENCH_SMOKE");
  return s && *s && std::string(s) != "0";
}

// Registers a case; outside smoke runs each case runs for at least two
// seconds, since one iteration of a large document takes long and varies.
template <class F>
benchmark::internal::Benchmark* add(const char* name, F fn) {
  auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
  if (!smoke()) b->MinTime(2.0);
  return b;
}

// The median of the samples; 0 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "ours takes 1.80x the time of nlohmann (medians of 3 runs: 12.1 and 6.7 ms)".
inline std::string time_ratio_line(const std::string& what, const std::string& yardstick, double ours,
                                   double theirs, std::size_t runs, const char* unit = "ms") {
  char line[256];
  std::snprintf(line, sizeof line, "%-40s ours takes %.2fx the time of %s (medians of %zu runs: %.3f and %.3f %s)",
                what.c_str(), theirs > 0 ? ours / theirs : 0.0, yardstick.c_str(), runs, ours, theirs, unit);
  return line;
}

class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Aggregates (mean, median, stddev) are computed here from the runs.
      if (r.run_type != Run::RT_Iteration) continue;
      // The case's own name and arguments, without the run settings
      // ("/min_time:2.000", "/repeats:3") that the full name adds.
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      times_[name].push_back(r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : times_) {
      const auto slash = name.find("/ours");
      if (slash == std::string::npos) continue;
      const std::string what = name.substr(0, slash);
      for (const auto& [other, theirs] : times_) {
        if (other.rfind(what + "/", 0) == 0 && other != name) {
          const std::string line = time_ratio_line(what, other.substr(what.size() + 1), median(ours), median(theirs),
                                                   std::min(ours.size(), theirs.size()));
          std::printf("%s\n", line.c_str());
        }
      }
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;  // every run of each case, in ms
};

inline int run_and_compare(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
