/*
 * Checks the target, writes the text under a temporary name in the same folder and renames it into
 * place. Failures it detects end in Refuse, which words them as a Refusal naming the target path;
 * once writing has begun, the temporary file is removed first.
 */
#include "report/ReportFile.h"

#include "common/Errors.h"
#include "fit/FitOutput.h"

#include <system_error>
#include <unistd.h>

namespace tallymere
{
namespace
{

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& reason)
{
    throw Refusal("Cannot write the report to \"" + path.string() + "\": " + reason);
}

// A name beside `path` that no other writer uses at the same time.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path)
{
    std::filesystem::path temporary = path;
    // The process id tells concurrent processes apart: "report.html" becomes
    // "report.html.part-4711" in process 4711.
    temporary += ".part-" + std::to_string(::getpid());
    return temporary;
}

} // namespace

void WriteReportFile(const std::filesystem::path& path, std::string_view html)
{
    std::error_code error;
    if (path.filename().empty() || std::filesystem::is_directory(path, error))
        Refuse(path, "it is a folder.");
    // A bare file name has no parent path, so the current folder stands in for it.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error))
        Refuse(path, "there is no folder \"" + folder.string() + "\".");
    const std::filesystem::path temporary = TemporaryBeside(path);
    try {
        WriteTextFile(temporary, html);
    } catch (const Refusal&) {
        std::filesystem::remove(temporary, error);
        Refuse(path, "the folder cannot be written to.");
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // The message is taken before the clean-up, because remove writes its own outcome into the
        // same error code.
        const std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        Refuse(path, reason + ".");
    }
}

} // namespace tallymere
