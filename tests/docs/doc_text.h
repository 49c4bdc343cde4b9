// Reading the repository's own text files for the documentation tests: pages, and the sources
// that declare what the programs can end with.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace doctest_support {

std::filesystem::path SourceDir();
std::string ReadText(const std::filesystem::path& relative);

// The codes in the first column of the table under a page's "## Exit status" heading.
std::set<int> DocumentedExitCodes(const std::string& page);

// Every `inline constexpr ResultCode RC_NAME = N;` of the engine's result codes, by name.
std::map<std::string, int> EngineResultCodes();

}  // namespace doctest_support
