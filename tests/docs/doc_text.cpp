/*
 * Loads files by path relative to the source tree and extracts numeric codes with regular
 * expressions; a file that cannot be opened throws, but text with no match gives an empty result,
 * which callers must check for.
 */
#include "doc_text.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace doctest_support {

std::filesystem::path SourceDir() {
    return PANEL_SOURCE_DIR;
}

std::string ReadText(const std::filesystem::path& relative) {
    std::ifstream in(SourceDir() / relative, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + relative.generic_string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<int> DocumentedExitCodes(const std::string& page) {
    std::istringstream lines(ReadText(page));
    std::set<int> codes;
    bool inSection = false;
    // Demanding a number in the first cell passes over the table's heading and dash rows.
    const std::regex row(R"(^\| *(-?[0-9]+) *\|)");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) {
            // Each level-two heading decides afresh, so the next one ends the section, while "###"
            // headings leave it open.
            inSection = line == "## Exit status";
            continue;
        }
        std::smatch match;
        if (inSection && std::regex_search(line, match, row)) {
            codes.insert(std::stoi(match[1]));
        }
    }
    return codes;
}

std::map<std::string, int> EngineResultCodes() {
    const std::string text = ReadText("engine/result_codes.h");
    const std::regex constant(R"(inline constexpr ResultCode (RC_[A-Z_]+) = (-?[0-9]+);)");
    std::map<std::string, int> codes;
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
        codes[(*it)[1]] = std::stoi((*it)[2]);
    }
    return codes;
}

}  // namespace doctest_support
