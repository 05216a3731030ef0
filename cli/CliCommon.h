#pragma once

#include <string>

namespace tallymere
{

// What every tallymere-cli command shares: its exit codes, and how a parse
// failure is printed. Header-only; nothing here throws but std::bad_alloc.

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

} // namespace tallymere
