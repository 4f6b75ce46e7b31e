// A fresh folder per test, so that tests run in parallel never share files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace rv::test {

inline std::string make_temp_dir(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace rv::test
