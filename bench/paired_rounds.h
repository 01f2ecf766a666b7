// What every benchmark that compares the program with a public tool shares: each side starts
// from a settled disk, the sides take turns round by round (the first side changing each round,
// so that neither always runs on a cache the other warmed or a disk the other left busy), and
// the verdict is the median of the rounds' ratios, each ours over theirs in the same round, so
// that a round slowed by a load on the shared machine slows both of its sides alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tolm::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Flushes what earlier runs (and other programs) left dirty, so that no side pays for another's
// writes; exits on failure.
inline void settle_disk() {
  if (std::system("sync") != 0) {
    std::fprintf(stderr, "sync failed\n");
    std::exit(1);
  }
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The times of both sides, round by round.
struct Paired {
  std::vector<double> ours;
  std::vector<double> theirs;

  // The median of the rounds' ratios ours / theirs.
  double ratio() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
    return median(ratios);
  }
  // The median of the rounds' differences ours - theirs, in seconds.
  double difference() const {
    std::vector<double> differences;
    for (size_t i = 0; i < ours.size(); ++i) differences.push_back(ours[i] - theirs[i]);
    return median(differences);
  }
  double lowest_ratio() const { return extreme_ratio(false); }
  double highest_ratio() const { return extreme_ratio(true); }

 private:
  double extreme_ratio(bool highest) const {
    double found = ours[0] / theirs[0];
    for (size_t i = 1; i < ours.size(); ++i) {
      found = highest ? std::max(found, ours[i] / theirs[i]) : std::min(found, ours[i] / theirs[i]);
    }
    return found;
  }
};

// One side of a round: prepares what it needs untimed, calls settle_disk, and answers the seconds
// of its timed part.
using Side = std::function<double()>;

// `rounds` rounds of both sides, the first side alternating: ours first in even rounds.
inline Paired run_paired(int rounds, const Side& ours, const Side& theirs) {
  Paired times;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      times.ours.push_back(ours());
      times.theirs.push_back(theirs());
    } else {
      times.theirs.push_back(theirs());
      times.ours.push_back(ours());
    }
  }
  return times;
}

inline const char* verdict(bool pass) { return pass ? "PASS" : "ABOVE TARGET"; }

// Prints one row, "<name> ours <s> | <tool> <s> | paired ratio <r> (rounds, range) target <t>
// PASS", the times being the sides' medians; true when within the target.
inline bool report_ratio(const std::string& name, const std::string& tool, const Paired& times, double target) {
  const double ratio = times.ratio();
  const bool pass = ratio <= target;
  std::printf("%-36s ours %8.4f s | %s %8.4f s | paired ratio %.3f (%zu rounds, %.3f-%.3f), target %.2f: %s\n",
              name.c_str(), median(times.ours), tool.c_str(), median(times.theirs), ratio, times.ours.size(),
              times.lowest_ratio(), times.highest_ratio(), target, verdict(pass));
  std::fflush(stdout);
  return pass;
}

// Runs `command` through the shell; exits naming it when it fails.
inline void run_or_exit(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace tolm::bench
