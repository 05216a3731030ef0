#include "fit/FitOutput.h"

#include "common/Errors.h"
#include "fit/OutputFile.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <system_error>

namespace tallymere
{
namespace
{

void WriteIndex(const std::filesystem::path& dir, const FitResult& result)
{
    OutputFile index(dir / "CODAindex.txt");
    std::string text;
    for (int c = 0; c < result.ParameterColumns(); ++c) {
        const std::int64_t first = std::int64_t{c} * result.samples + 1;
        text += FitParameterName(result, c) + " " + std::to_string(first) + " " +
                std::to_string(first + result.samples - 1) + "\n";
    }
    index.Write(text);
    index.Close();
}

void WriteChain(const std::filesystem::path& path, const FitResult& result, int chain, int warmup)
{
    WriteChainFile(path, result.ParameterColumns(), result.samples, warmup,
                   [&](int column, int sample) { return result.Draw(chain, column, sample); });
}

void WriteIndividuals(const std::filesystem::path& dir, const std::vector<std::string>& names)
{
    OutputFile file(dir / "individuals.csv");
    std::string text = "number,name\n";
    for (std::size_t k = 0; k < names.size(); ++k)
        text += std::to_string(k + 1) + "," + CsvField(names[k]) + "\n";
    file.Write(text);
    file.Close();
}

} // namespace

std::string FitVariableName(int individual)
{
    return "d[" + std::to_string(individual) + "]";
}

std::string DrawTermName(DrawTermKind kind)
{
    switch (kind) {
    case DrawTermKind::Nu:
        return "nu";
    case DrawTermKind::Theta:
        return "theta";
    case DrawTermKind::None:
        break;
    }
    return {};
}

std::string FitParameterName(const FitResult& result, int column)
{
    if (column < result.Columns())
        return FitVariableName(result.individualOfColumn[static_cast<std::size_t>(column)]);
    if (result.drawTerm != DrawTermKind::None && column == result.DrawTermColumn())
        return DrawTermName(result.drawTerm);
    if (column == result.SigmaColumn())
        return "sigma";
    return "beta[" + std::to_string(column - result.Columns() + 1) + "]";
}

Draws FitDraws(const FitResult& result)
{
    Draws draws;
    for (int c = 0; c < result.ParameterColumns(); ++c)
        draws.AddVariable(FitParameterName(result, c));
    const auto samples = static_cast<std::ptrdiff_t>(result.samples);
    for (const FitChain& chain : result.chains) {
        std::vector<std::vector<double>>& values = draws.AddChain();
        for (std::size_t c = 0; c < values.size(); ++c) {
            const auto first = chain.draws.begin() + static_cast<std::ptrdiff_t>(c) * samples;
            values[c].assign(first, first + samples);
        }
    }
    return draws;
}

void WriteFitDraws(const std::filesystem::path& dir, const FitResult& result, int warmup,
                   const std::vector<std::string>& names)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir, error))
        throw Refusal("Cannot create the folder \"" + dir.string() + "\".");
    WriteIndex(dir, result);
    for (std::size_t k = 0; k < result.chains.size(); ++k)
        WriteChain(dir / ("CODAchain" + std::to_string(k + 1) + ".txt"), result,
                   static_cast<int>(k), warmup);
    WriteIndividuals(dir, names);
}

void WriteFitFiles(const std::filesystem::path& dir, const FitResult& result,
                   const FitProvenance& record, const std::vector<std::string>& names)
{
    WriteFitDraws(dir, result, record.warmup, names);
    if (record.predictors)
        WriteTextFile(dir / kTermsFile, TermsCsv(record.predictors->terms));
    WriteTextFile(dir / kFitProvenanceFile, FitProvenanceJson(record));
}

void WriteTextFile(const std::filesystem::path& path, std::string_view text)
{
    OutputFile file(path);
    file.Write(text);
    file.Close();
}

std::vector<std::string> FitDrawFiles(int chains, bool withTerms)
{
    std::vector<std::string> files{"CODAindex.txt"};
    for (int k = 1; k <= chains; ++k)
        files.push_back("CODAchain" + std::to_string(k) + ".txt");
    files.emplace_back("individuals.csv");
    if (withTerms)
        files.emplace_back(kTermsFile);
    files.emplace_back(kFitProvenanceFile);
    return files;
}

std::vector<std::string> FitDrawFilesPresent(const std::filesystem::path& dir, int chains,
                                             bool withTerms)
{
    std::vector<std::string> present;
    for (const std::string& file : FitDrawFiles(chains, withTerms)) {
        std::error_code error;
        if (std::filesystem::exists(dir / file, error))
            present.push_back(file);
    }
    return present;
}

} // namespace tallymere
