#include "common/CpuBudget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <thread>
#include <vector>

namespace tallymere
{
namespace
{

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A whole decimal number filling `text`, or none.
std::optional<long long> CgroupNumber(std::string_view text)
{
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::optional<unsigned> CpusOfQuota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt; // -1 is "no quota"; 0 or less is not a quota at all
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<long long>(cpus, 1LL << 20));
}

// cgroup v2 cpu.max: "QUOTA PERIOD", QUOTA "max" when there is none.
std::optional<unsigned> CpuMaxLimit(std::string_view text)
{
    text = Trimmed(text);
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view quota = text.substr(0, blank);
    const auto period = CgroupNumber(Trimmed(text.substr(blank + 1)));
    if (quota == "max" || !period)
        return std::nullopt;
    const auto quotaNumber = CgroupNumber(quota);
    return quotaNumber ? CpusOfQuota(*quotaNumber, *period) : std::nullopt;
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<unsigned> Tighter(std::optional<unsigned> a, std::optional<unsigned> b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

// The folders from root/group up to root itself, the group's own first.
std::vector<std::filesystem::path> GroupAndAncestors(const std::filesystem::path& root,
                                                     std::string_view group)
{
    std::vector<std::filesystem::path> folders;
    std::filesystem::path relative = std::filesystem::path(std::string(group)).relative_path();
    while (!relative.empty()) {
        folders.push_back(root / relative);
        relative = relative.parent_path();
    }
    folders.push_back(root);
    return folders;
}

// The group paths /proc/self/cgroup gives: "0::/path" for v2, and the
// line whose controllers include cpu for v1. Empty when absent.
void ReadOwnGroups(std::string_view listing, std::string& v2, std::string& v1)
{
    while (!listing.empty()) {
        const auto end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
        const auto first = line.find(':');
        const auto second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty())
            v2 = path;
        for (std::string_view rest = controllers; !rest.empty();) {
            const auto comma = rest.find(',');
            if (rest.substr(0, comma) == "cpu")
                v1 = path;
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
    }
}

} // namespace

std::optional<unsigned> CpuQuotaLimit(const CpuQuotaFiles& files)
{
    if (!Trimmed(files.cpuMax).empty())
        return CpuMaxLimit(files.cpuMax);
    const auto quota = CgroupNumber(Trimmed(files.cfsQuotaUs));
    const auto period = CgroupNumber(Trimmed(files.cfsPeriodUs));
    if (!quota || !period)
        return std::nullopt;
    return CpusOfQuota(*quota, *period);
}

std::optional<unsigned> CgroupCpuLimit(const std::filesystem::path& root, std::string_view cgroupV2,
                                       std::string_view cgroupV1)
{
    std::optional<unsigned> limit;
    for (const auto& folder : GroupAndAncestors(root, cgroupV2))
        limit = Tighter(limit, CpuQuotaLimit({FileText(folder / "cpu.max"), "", ""}));
    for (const auto& folder : GroupAndAncestors(root / "cpu", cgroupV1))
        limit = Tighter(limit, CpuQuotaLimit({"", FileText(folder / "cpu.cfs_quota_us"),
                                              FileText(folder / "cpu.cfs_period_us")}));
    return limit;
}

std::optional<unsigned> ProcessCpuQuota()
{
    static const std::optional<unsigned> quota = [] {
        std::string v2 = "/";
        std::string v1 = "/";
        ReadOwnGroups(FileText("/proc/self/cgroup"), v2, v1);
        return CgroupCpuLimit("/sys/fs/cgroup", v2, v1);
    }();
    return quota;
}

unsigned AffinityCpuCount()
{
    // Sized for far more CPUs than cpu_set_t's 1024, which a large machine
    // may exceed; sched_getaffinity fails with EINVAL when the set is short.
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
        if (set == nullptr)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
        const bool read = sched_getaffinity(0, size, set) == 0;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read)
            return static_cast<unsigned>(std::max(count, 1));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

unsigned UsableCpuCount()
{
    const unsigned affinity = AffinityCpuCount();
    const std::optional<unsigned> quota = ProcessCpuQuota();
    return std::max(1U, quota ? std::min(affinity, *quota) : affinity);
}

} // namespace tallymere
