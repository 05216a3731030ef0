// How many CPUs the process may use: the cgroup quota files as they are
// written (v2 cpu.max, the v1 pair), and the quota of a group and the
// groups above it.
#include "common/CpuBudget.h"

#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tallymere
{
namespace
{

// An empty `cpus` stands for no limit and also for figures that cannot be read; the two are not
// told apart.
struct QuotaCase {
    const char* name;
    CpuQuotaFiles files;
    std::optional<unsigned> cpus;
};

CpuQuotaFiles V2(const char* cpuMax)
{
    return {cpuMax, "", ""};
}

CpuQuotaFiles V1(const char* quota, const char* period)
{
    return {"", quota, period};
}

// A quota over its period gives the CPUs, rounded up: 150000 / 100000 = 1.5 becomes 2, and 10000 /
// 100000 = 0.1 becomes 1. In the "v2 wins" row the v1 pair alone would give 1, so the empty result
// shows that a v2 "max" ends the search.
const QuotaCase kQuotaCases[] = {
    {"v2 without a quota", V2("max 100000\n"), std::nullopt},
    {"v2 two CPUs", V2("200000 100000\n"), 2U},
    {"v2 1.5 CPUs round up", V2("150000 100000\n"), 2U},
    {"v2 a tenth of a CPU is one", V2("10000 100000"), 1U},
    {"v2 wins over v1", {"max 100000", "100000", "100000"}, std::nullopt},
    {"v1 without a quota", V1("-1\n", "100000\n"), std::nullopt},
    {"v1 three CPUs", V1("300000\n", "100000\n"), 3U},
    {"v1 2.2 CPUs round up", V1("110000", "50000"), 3U},
    {"no files", V1("", ""), std::nullopt},
    {"v2 words", V2("lots of CPUs"), std::nullopt},
    {"v2 no period", V2("200000"), std::nullopt},
    {"v2 zero period", V2("200000 0"), std::nullopt},
    {"v2 zero quota", V2("0 100000"), std::nullopt},
    {"v2 fractional figures", V2("1.5e5 100000"), std::nullopt},
    {"v1 quota without a period", V1("200000", ""), std::nullopt},
    {"v1 text", V1("abc", "100000"), std::nullopt},
};

TEST(CpuQuotaLimit, ReadsEachFormAndRefusesWhatItCannotRead)
{
    for (const QuotaCase& c : kQuotaCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CpuQuotaLimit(c.files), c.cpus);
    }
}

// Writes `text` to the file `name` in root/group, making the folders.
void WriteQuota(const test::TempFolder& root, const std::string& group, const std::string& name,
                const std::string& text)
{
    const std::filesystem::path folder = root / group;
    std::filesystem::create_directories(folder);
    // The stream is a temporary, flushed and closed at the end of this statement, so the text is
    // on disk before CgroupCpuLimit reads it.
    std::ofstream(folder / name) << text;
}

TEST(CgroupCpuLimit, TakesTheTightestQuotaOfTheGroupAndTheGroupsAboveIt)
{
    const test::TempFolder root;
    WriteQuota(root, ".", "cpu.max", "max 100000\n");
    WriteQuota(root, "jobs", "cpu.max", "400000 100000\n");
    WriteQuota(root, "jobs/mine", "cpu.max", "max 100000\n");
    // The group and the root both say "max"; only jobs sets a figure, 400000 / 100000 = 4.
    EXPECT_EQ(CgroupCpuLimit(root / ".", "/jobs/mine", "/"), 4U) << "the parent's quota binds";
    EXPECT_EQ(CgroupCpuLimit(root / ".", "/", "/"), std::nullopt);
    EXPECT_EQ(CgroupCpuLimit(root / ".", "/elsewhere/gone", "/"), std::nullopt)
        << "a group that is not mounted here leaves the root's own files";

    // These v1 files come after the checks above, which thus see v2 quotas only. The v1 group
    // /batch is looked up below the folder cpu: 250000 / 100000 = 2.5, rounded up to 3.
    WriteQuota(root, "cpu/batch", "cpu.cfs_quota_us", "250000\n");
    WriteQuota(root, "cpu/batch", "cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(CgroupCpuLimit(root / ".", "/", "/batch"), 3U) << "v1, rounded up";
    // v2 gives 4 for /jobs and v1 gives 3 for /batch, so the smaller one counts.
    EXPECT_EQ(CgroupCpuLimit(root / ".", "/jobs", "/batch"), 3U) << "the tighter of v1 and v2";
}

} // namespace
} // namespace tallymere
