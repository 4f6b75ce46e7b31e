// A fresh folder per test, so that tests run in parallel never share files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

namespace rv::test {

inline std::string make_temp_dir(const std::string& name)
{
#ifdef _WIN32
    // No mkdtemp: random names until one is new.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) return dir.string();
    }
    return {};
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
#endif
}

// A folder of this test program's own, made at its first use and removed when
// the program ends, so that test programs running at the same time (another
// build's suite, say) never share a file name.
inline const std::string& process_temp_dir()
{
    struct Folder {
        std::string path = make_temp_dir("roomview-test");
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace rv::test
