#include "CliSettings.h"

#include "input/NamesFile.h"
#include "workspace/SettingsAfterLoad.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tallymere
{
namespace
{

std::vector<std::string> SplitLabels(std::string_view text)
{
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(',', start);
        labels.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return labels;
        start = end + 1;
    }
}

bool IsBlankText(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The number --focal gives, or none when it gives a name.
std::optional<int> FocalNumber(std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The individual called `name`: by the labels given, else by the names.
std::optional<int> IndividualCalled(const std::string& name, const std::vector<std::string>& labels,
                                    const std::vector<std::string>& names)
{
    for (const std::vector<std::string>* list : {&labels, &names}) {
        const auto found = std::find(list->begin(), list->end(), name);
        if (found != list->end())
            return static_cast<int>(found - list->begin()) + 1;
    }
    return std::nullopt;
}

std::string NameOfFitFocal(const Workspace& workspace)
{
    if (!workspace.fitFocal)
        return "no individual";
    return "individual " + std::to_string(*workspace.fitFocal) + " (" +
           workspace.names[static_cast<std::size_t>(*workspace.fitFocal - 1)] + ")";
}

// The focal individual the options and the workspace give, or the failure.
std::optional<Failure> ChooseFocal(const IndividualOptions& options, const Workspace& workspace,
                                   const std::vector<std::string>& names, Focal& focal)
{
    focal = workspace.fitFocal;
    if (options.focal.empty())
        return std::nullopt;
    const std::vector<std::string> labels =
        options.labelsGiven ? SplitLabels(options.labels) : std::vector<std::string>{};
    focal = FocalNumber(options.focal);
    if (!focal)
        focal = IndividualCalled(options.focal, labels, names);
    if (!focal)
        return Failure{"--focal: no individual is named \"" + options.focal + "\"."};
    if (workspace.FocalFixedByFit() && focal != workspace.fitFocal)
        return Failure{"--focal " + options.focal + " does not fit these draws: the fit fixed " +
                       NameOfFitFocal(workspace) + " at 0."};
    return std::nullopt;
}

std::optional<Failure> SetFocal(Focal focal, const SampleStore& store, SettingsState& settings)
{
    if (!focal)
        return std::nullopt;
    const int individuals = store.ColumnsRead + 1;
    if (*focal > individuals)
        return Failure{"--focal " + std::to_string(*focal) + " is outside 1.." +
                       std::to_string(individuals) + ": the file has " +
                       std::to_string(store.ColumnsRead) + " columns."};
    SetFocalModel(settings, true);
    SetFocalIndividual(settings, *focal);
    return std::nullopt;
}

std::optional<Failure> SetLabels(const IndividualOptions& options, SettingsState& settings)
{
    if (!options.labelsGiven)
        return std::nullopt;
    const auto labels = SplitLabels(options.labels);
    if (static_cast<int>(labels.size()) > settings.RowsShown)
        return Failure{"--labels gives " + std::to_string(labels.size()) +
                       " labels, but there are only " + std::to_string(settings.RowsShown) +
                       " individuals."};
    for (std::size_t k = 0; k < labels.size(); ++k)
        EditLabel(settings, static_cast<int>(k + 1), labels[k]);
    return std::nullopt;
}

} // namespace

std::optional<Failure> CheckIndividualOptions(const IndividualOptions& options)
{
    const std::optional<int> number = FocalNumber(options.focal);
    if (number && *number < 1)
        return Failure{"--focal " + options.focal +
                       " is not an individual: individuals are numbered from 1."};
    if (options.labelsGiven) {
        const auto labels = SplitLabels(options.labels);
        for (std::size_t k = 0; k < labels.size(); ++k)
            if (IsBlankText(labels[k]))
                return Failure{"--labels: label " + std::to_string(k + 1) + " is empty."};
    }
    return std::nullopt;
}

std::optional<Failure> SetUpSettings(const IndividualOptions& options, const Workspace& workspace,
                                     SettingsState& settings)
{
    // What the desktop shows after the same load, then the options on top.
    SetUpSettingsAfterLoad(settings, workspace);
    std::vector<std::string> names = workspace.names;
    if (!options.labelsFile.empty())
        names = ReadNamesFile(options.labelsFile);
    Focal focal;
    if (auto failure = ChooseFocal(options, workspace, names, focal))
        return failure;
    if (auto failure = SetFocal(focal, workspace.samples, settings))
        return failure;
    if (!options.labelsFile.empty()) {
        CheckNameCount(names, settings.RowsShown,
                       std::filesystem::path(options.labelsFile).filename().string());
        SetNames(settings, names);
    }
    return SetLabels(options, settings);
}

} // namespace tallymere
