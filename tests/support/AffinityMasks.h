#pragma once

// Work run on a thread confined to a few CPUs, as a process under taskset
// would be: how the thread-count rule and the outputs are checked under a
// narrow affinity mask.

#include <cstddef>
#include <sched.h>
#include <thread>
#include <vector>

namespace tallymere::test
{

// The CPUs of the calling thread's mask, in order.
inline std::vector<int> CpusOfMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

// Runs `work` on a new thread whose mask holds the first `count` CPUs of the
// calling thread's mask; false, with `work` not run, when the calling
// thread's mask has fewer or the new one cannot be set.
template <typename Work> bool OnFirstCpus(std::size_t count, const Work& work)
{
    const std::vector<int> cpus = CpusOfMask();
    if (cpus.size() < count)
        return false;
    bool masked = false;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t k = 0; k < count; ++k)
            CPU_SET(cpus[k], &set);
        masked = sched_setaffinity(0, sizeof set, &set) == 0;
        if (masked)
            work();
    }).join();
    return masked;
}

} // namespace tallymere::test
