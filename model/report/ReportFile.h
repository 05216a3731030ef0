#pragma once

#include <filesystem>
#include <string_view>

namespace tallymere
{

// Writes the report `html` to `path` whole or not at all: the text goes to a
// temporary file beside it, which then replaces `path` in one rename, so a
// failure leaves neither a half-written report nor the temporary file, and
// an earlier file at `path` stays as it was. Throws Refusal ("Cannot write
// the report to "PATH": ...") when the folder is missing or not writable or
// the rename fails; std::bad_alloc too.
void WriteReportFile(const std::filesystem::path& path, std::string_view html);

} // namespace tallymere
