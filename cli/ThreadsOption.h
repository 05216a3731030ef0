#pragma once

#include <CLI/CLI.hpp>

namespace tallymere
{

// More threads than any machine this runs on would give a process; the
// bound keeps a typing error from starting a million threads.
inline constexpr unsigned kMaxThreads = 1024;

// --threads N, which every command that runs work in parallel takes: the
// loads, the analyses, the fit and the randomization tests then run on N
// threads. 0, or no option, takes one per CPU the process may use.
inline void AddThreadsOption(CLI::App& command, unsigned& threads)
{
    command
        .add_option("--threads", threads,
                    "Threads to run on (default 0: one per CPU this process may use, after "
                    "taskset and a cgroup CPU quota); the output does not depend on it")
        ->check(CLI::Range(0U, kMaxThreads));
}

} // namespace tallymere
