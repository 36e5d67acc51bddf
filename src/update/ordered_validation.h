// Checks files against their digests on several threads while handing the results back in list
// order, so that progress and the first failure still follow the release's order.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

struct ValidationJob {
    // nullopt: the entry counts as invalid without its file being touched.
    std::optional<std::filesystem::path> file;
    std::string sha256;
};

// Makes job i on the checking thread that takes it, so that the paths of a release of many files
// are never all held at once. What it throws is the error of job i. Called from several threads.
using ValidationJobSource = std::function<ValidationJob(std::size_t index)>;

// Calls on_result(index, valid) for every job 0..count-1 in order on the calling thread. An error
// while making or checking job i (an unreadable file) is thrown from the call for job i, after
// jobs 0..i-1. `on_checked`, when given, runs on a checking thread as soon as job i is known, in
// any order, so work on an invalid file can start before the walk reaches it.
void validate_in_order(std::size_t count, const ValidationJobSource& job, unsigned threads,
                       const std::function<void(std::size_t index, bool valid)>& on_result,
                       const std::function<void(std::size_t index, bool valid)>& on_checked = {});
// The same over jobs made beforehand.
void validate_in_order(const std::vector<ValidationJob>& jobs, unsigned threads,
                       const std::function<void(std::size_t index, bool valid)>& on_result,
                       const std::function<void(std::size_t index, bool valid)>& on_checked = {});

// Every job's result, up to the first one that could not be checked, and that one's error (or null).
struct ValidationResults {
    std::vector<bool> valid;
    std::exception_ptr error;
};

// validate_in_order over every job before anything else is done with the results.
ValidationResults validate_all(const std::vector<ValidationJob>& jobs, unsigned threads);

// How many threads hash game files at once: every core, and at least two so that one thread's
// wait for the disk overlaps another's hashing.
unsigned hashing_threads();

}  // namespace kestrune
