#pragma once

#include "common/Errors.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tallymere
{

// A text file a fit writes, piece by piece (a long fit's chains do not fit
// in memory as one text). Refuses (Refusal) naming the file when it cannot
// be created, written or closed; a file left unclosed by a refusal is closed
// without a check.
class OutputFile
{
public:
    explicit OutputFile(std::filesystem::path path)
        : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb"))
    {
        if (!file_)
            throw Refusal("Cannot create \"" + path_.string() + "\".");
    }

    void Write(std::string_view text)
    {
        if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size())
            Fail();
    }

    void Close()
    {
        if (std::fclose(file_.release()) != 0)
            Fail();
    }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    [[noreturn]] void Fail() const { throw Refusal("Cannot write \"" + path_.string() + "\"."); }

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

} // namespace tallymere
