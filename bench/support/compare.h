// Runs the registered benchmarks and then prints, for each pair of cases
// named "<what>/ours" and "<what>/<yardstick>", how many times faster ours is.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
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

class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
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
          std::printf("%-32s ours is %.2fx %s\n", what.c_str(), theirs / ours, other.substr(what.size() + 1).c_str());
        }
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

inline int run_and_compare(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
