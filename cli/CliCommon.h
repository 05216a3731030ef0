#pragma once

#include "common/Errors.h"
#include "common/WorkControl.h"

#include <string>
#include <utility>

namespace tallymere
{

// What every tallymere-cli command shares: its exit codes, how a parse
// failure is printed, and how a command hands a refusal to the boundary.
// Header-only.

inline constexpr int kExitDone = 0;
inline constexpr int kExitFileRejected = 1; // a sample file or contest table was refused
inline constexpr int kExitBadArguments = 2;

// CLI11 messages can span lines; each failure is printed as one line: line
// feeds and carriage returns become blanks, and trailing blanks go.
inline std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The value of `outcome`, a boundary function of the model's (workspace/
// Loading.h), or its refusal thrown on to the command line's boundary,
// which prints its messages (RunCli). The command line never cancels; a
// cancelled outcome goes on as WorkCancelled all the same.
template <typename T> T ValueOrRefusal(Outcome<T>&& outcome)
{
    if (outcome.Done())
        return std::move(*outcome.value);
    if (outcome.cancelled)
        throw WorkCancelled{};
    throw Refusal(std::move(outcome.messages));
}

} // namespace tallymere
