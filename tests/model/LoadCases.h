#pragma once

// Loads of files written into a fresh folder, as a table of cases: the
// formats' tests and the dispatch's share the harness.

#include "ModelFixtures.h"
#include "TempFolder.h"
#include "workspace/Loading.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tallymere::test
{

// The sampler-format fixtures (tests/model/fixtures/formats).
inline const std::filesystem::path kFormats =
    std::filesystem::path(TALLYMERE_MODEL_FIXTURES) / "formats";

// Lines "iteration value" for the values, numbered 1, 2, ...
inline std::string CodaLines(const std::vector<std::string>& values, int first = 1)
{
    std::string text;
    for (const std::string& value : values)
        text += std::to_string(first++) + "\t" + value + "\n";
    return text;
}

// The header of a small Stan CSV file.
inline const std::string kStanHeader = "lp__,accept_stat__,d.1,d.2\n";

// `paths` loaded in one step as the command line's report loads them,
// without diagnostics: the workspace, or what stopped the load.
inline Outcome<WorkspacePtr> LoadFiles(const std::vector<std::filesystem::path>& paths,
                                       const DrawSelection& selection = {})
{
    return LoadWorkspace(paths, selection, LoadOptions{.diagnose = false});
}

// One load of files written into a fresh folder: the first file named is
// the one opened unless `open` names others. Success is given by the columns
// (and chain lengths) of the store; a refusal by its one message.
struct LoadCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    DrawSelection selection = {};
    std::string message = {}; // empty: the load succeeds
    Columns columns = {};     // on success
    std::vector<std::int32_t> chainLengths = {};
    std::vector<std::string> open = {}; // empty: the first file
};

inline void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// The case's files loaded: the case's store, or its one message.
inline void ExpectLoad(const LoadCase& c)
{
    const TempFolder folder;
    for (const auto& [name, content] : c.files)
        folder.Write(name, content);
    std::vector<std::filesystem::path> paths;
    for (const std::string& name :
         c.open.empty() ? std::vector<std::string>{c.files.front().first} : c.open)
        paths.push_back(folder / name);
    const Outcome<WorkspacePtr> loaded = LoadFiles(paths, c.selection);
    if (c.columns.empty()) {
        EXPECT_FALSE(loaded.Done());
        ASSERT_EQ(loaded.messages.size(), 1u);
        if (c.message.empty())
            EXPECT_TRUE(
                loaded.messages[0].starts_with("Cannot open \"" + paths[0].string() + "\": "))
                << loaded.messages[0];
        else
            EXPECT_EQ(loaded.messages[0], c.message);
        return;
    }
    EXPECT_EQ(loaded.messages, std::vector<std::string>{});
    ASSERT_TRUE(loaded.Done());
    const SampleStore& store = (*loaded.value)->samples;
    EXPECT_TRUE(SameBits(store.columns, c.columns));
    EXPECT_EQ(store.ChainLengths, c.chainLengths);
    EXPECT_EQ(store.ColumnsRead, static_cast<int>(c.columns.size()));
    EXPECT_EQ(store.SamplesPerColumn, static_cast<int>(c.columns.front().size()));
    EXPECT_EQ(store.LastIteration, store.SamplesPerColumn);
    EXPECT_TRUE(store.DataLoaded);
}

} // namespace tallymere::test
