// Timing one of the update engine's operations against a baseline program (openssl, curl) in
// alternating rounds, for the check, install and download benchmarks. The figure is the ratio of
// the medians of the wall times, printed as the closing line "NAME: R x BASELINE (goal <= LIMIT)",
// or for a speed "NAME: R x BASELINE (goal >= LIMIT)" with R = the baseline's time / ours.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kestrune::bench {

// The figure's limit: a time ratio at most `limit`, or a speed ratio at least `limit`.
struct Goal {
    Goal(double limit) : limit(limit) {}  // a time ratio, as most figures are
    static Goal speed_at_least(double limit) {
        Goal goal(limit);
        goal.speed = true;
        return goal;
    }
    double limit;
    bool speed = false;
};

// One side of the comparison. `prepare` and `verify` run outside the timed part.
struct Side {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> verify;
};

// Runs `command` (looked up in PATH) with its standard output thrown away and waits for it.
// Throws when it cannot start or does not exit with status 0.
inline void run_quietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + command.front());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("cannot wait for " + command.front());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command.front() + " failed");
}

// Runs `work` on a thread of its own, as the launcher runs the check and the install run on a
// worker thread (with a connection cache of its own), and passes on what it throws.
inline void on_worker_thread(const std::function<void()>& work) { std::async(std::launch::async, work).get(); }

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// User and system CPU time of this process and of its children that have ended, in seconds.
inline double cpu_seconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& time : {usage.ru_utime, usage.ru_stime}) total += time.tv_sec + time.tv_usec / 1e6;
    }
    return total;
}

struct Times {
    std::vector<double> wall, cpu;

    void measure(const Side& side) {
        if (side.prepare) side.prepare();
        const double cpu_start = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        side.run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        cpu.push_back(cpu_seconds() - cpu_start);
        wall.push_back(took.count());
        if (side.verify) side.verify();
    }
    void print(const std::string& name) const {
        std::printf("%s: median %.3f s (best %.3f, worst %.3f), median CPU %.3f s\n", name.c_str(), median(wall),
                    *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()),
                    median(cpu));
    }
};

// One untimed round of each side first (caches, folders), then `rounds` rounds alternating the
// two sides, so that a change in the machine's load falls on both alike. CPU time counts this
// process (the loopback server included) and the baseline's process. Sides `for_scale` are timed
// in the same rounds and printed, outside the figure.
inline void compare_rounds(const std::string& figure_name, Goal goal, int rounds, const Side& baseline,
                           const Side& ours, const std::vector<Side>& for_scale = {}) {
    if (rounds < 1) throw std::invalid_argument("the number of rounds must be at least 1");
    Times warm_up, baseline_times, our_times;
    std::vector<Times> scale_times(for_scale.size());
    warm_up.measure(baseline);
    warm_up.measure(ours);
    for (int round = 1; round <= rounds; ++round) {
        baseline_times.measure(baseline);
        our_times.measure(ours);
        std::fprintf(stderr, "round %d: %s %.3f s, %s %.3f s", round, baseline.name.c_str(), baseline_times.wall.back(),
                     ours.name.c_str(), our_times.wall.back());
        for (std::size_t i = 0; i < for_scale.size(); ++i) {
            scale_times[i].measure(for_scale[i]);
            std::fprintf(stderr, ", %s %.3f s", for_scale[i].name.c_str(), scale_times[i].wall.back());
        }
        std::fprintf(stderr, "\n");
    }
    baseline_times.print(baseline.name);
    our_times.print(ours.name);
    for (std::size_t i = 0; i < for_scale.size(); ++i) scale_times[i].print(for_scale[i].name);
    const double ours_over_baseline = median(our_times.wall) / median(baseline_times.wall);
    std::printf("%s: %.2f x %s (goal %s %g)\n", figure_name.c_str(),
                goal.speed ? 1 / ours_over_baseline : ours_over_baseline, baseline.name.c_str(),
                goal.speed ? ">=" : "<=", goal.limit);
    std::fflush(stdout);
}

}  // namespace kestrune::bench
