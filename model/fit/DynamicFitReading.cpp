#include "fit/DynamicFitReading.h"

#include "fit/FitProvenance.h"
#include "input/SampleFiles.h"

namespace tallymere
{

std::optional<DynamicFitRead> ReadDynamicFitIn(const std::filesystem::path& folder,
                                               const WorkControl* control)
{
    std::optional<DynamicLayout> layout = ReadDynamicLayout(folder);
    if (!layout)
        return std::nullopt;
    const SampleFiles files = ReadSampleFiles({folder / "CODAindex.txt"}, control);
    DynamicStrengths strengths = DynamicStrengthsOf(files.draws, layout->names, layout->periods);
    return DynamicFitRead{std::move(*layout), std::move(strengths)};
}

std::optional<std::filesystem::path> FittedContestTableOf(const std::filesystem::path& folder)
{
    const std::optional<FitProvenance> record = ReadFitProvenance(folder);
    if (!record || record->contests.empty())
        return std::nullopt;
    const std::filesystem::path named(record->contests);
    for (const std::filesystem::path& candidate :
         {named, folder / named, folder / named.filename()}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

} // namespace tallymere
