#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallymere
{

// How many CPUs this process may really use: the CPUs of its affinity mask
// (taskset, a batch scheduler's cpuset), capped by a cgroup CPU quota
// (a container's --cpus, systemd's CPUQuota), at least 1. The machine's CPU
// count says nothing of either: 15 threads on 2 allowed CPUs only take turns.

// The contents of a cgroup's CPU-quota files, as read ("" when a file is
// missing or unreadable).
struct CpuQuotaFiles {
    std::string cpuMax;      // cgroup v2 cpu.max: "max 100000" or "200000 100000"
    std::string cfsQuotaUs;  // cgroup v1 cpu.cfs_quota_us: "-1" when there is none
    std::string cfsPeriodUs; // cgroup v1 cpu.cfs_period_us
};

// The CPUs the quota in `files` allows, quota / period rounded up (a
// quota of 1.5 CPUs still lets two threads run part of the time); none
// when there is no quota or the files do not say one clearly. cpu.max is
// read when present, else the v1 pair.
std::optional<unsigned> CpuQuotaLimit(const CpuQuotaFiles& files);

// The tightest quota on the cgroup `cgroup` (the path /proc/self/cgroup
// gives, "/" for the root) and on each group above it, under the cgroup
// file system mounted at `root`: the v2 files in root/cgroup/.., the v1
// files in root/cpu/cgroup/... None when no level sets one.
std::optional<unsigned> CgroupCpuLimit(const std::filesystem::path& root, std::string_view cgroupV2,
                                       std::string_view cgroupV1);

// This process's own cgroup quota (/proc/self/cgroup under
// /sys/fs/cgroup), read once and kept: it does not change under a running
// program, and a load asks for it many times.
std::optional<unsigned> ProcessCpuQuota();

// The CPUs in the calling thread's affinity mask (threads it starts
// inherit that mask), at least 1; the machine's count when the mask cannot
// be read.
unsigned AffinityCpuCount();

// The rule: AffinityCpuCount() capped by ProcessCpuQuota(), at least 1.
unsigned UsableCpuCount();

} // namespace tallymere
