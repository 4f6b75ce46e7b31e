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

}  // namespace rv::test
