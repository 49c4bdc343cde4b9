// The README, the change log and every page in docs/ lead only to what exists: each relative link,
// and each file or folder of this repository named in backticks.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "doc_text.h"

namespace {

namespace fs = std::filesystem;
using doctest_support::ReadText;
using doctest_support::SourceDir;

std::vector<fs::path> Pages() {
    std::vector<fs::path> pages{"README.md", "CHANGELOG.md"};
    for (const auto& entry : fs::directory_iterator(SourceDir() / "docs")) {
        if (entry.path().extension() == ".md") {
            pages.push_back(fs::relative(entry.path(), SourceDir()));
        }
    }
    return pages;
}

// A name in backticks is taken for a path of this repository when it starts with one of its
// top-level folders; build outputs, installed paths and other projects' files are left alone.
bool NamesARepositoryPath(const std::string& name) {
    if (name.find_first_of("<>*{} ") != std::string::npos) {
        return false;
    }
    const auto slash = name.find('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    const std::string top = name.substr(0, slash);
    return top != "build" && top != ".." && fs::is_directory(SourceDir() / top);
}

TEST(LinksTest, EveryRelativeLinkAndRepositoryPathOfThePagesExists) {
    const std::regex link(R"(\]\(([^)#\s]+)(#[^)]*)?\))");
    const std::regex quoted("`([^`\n]+)`");
    int looked = 0;
    for (const auto& page : Pages()) {
        const std::string text = ReadText(page);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[1];
            if (target.find("://") != std::string::npos) {
                continue;
            }
            ++looked;
            EXPECT_TRUE(fs::exists(SourceDir() / page.parent_path() / target))
                << page.generic_string() << " links to " << target << ", which does not exist";
        }
        for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
            std::string name = (*it)[1];
            if (!NamesARepositoryPath(name)) {
                continue;
            }
            ++looked;
            EXPECT_TRUE(fs::exists(SourceDir() / name))
                << page.generic_string() << " names " << name << ", which does not exist";
        }
    }
    EXPECT_GT(looked, 0) << "no link or path was found: the pages were not read";
}

}  // namespace
