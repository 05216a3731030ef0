#pragma once

// Files the tests write and read back: a temporary folder that is removed
// with everything in it when the test is done, and a whole-file reader.
// Free of any test framework; a folder that cannot be made throws
// std::runtime_error.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tallymere::test
{

// Writes `content` byte for byte to the file at `path`; throws
// std::runtime_error when it cannot.
inline std::filesystem::path WriteFile(const std::filesystem::path& path,
                                       const std::string& content)
{
    std::ofstream file(path, std::ios::binary);
    file << content;
    if (!file.good())
        throw std::runtime_error("Cannot write " + path.string());
    return path;
}

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallymere-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Cannot make a temporary folder from " + pattern);
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes `content` byte for byte to the file `name` in the folder.
    std::filesystem::path Write(const std::string& name, const std::string& content) const
    {
        return WriteFile(path_ / name, content);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace tallymere::test
