#include "private_names.h"

#include <algorithm>
#include <cctype>

#include "platform/environment.h"
#include "platform/running_program.h"

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A name ends where the word ends: "alice" in "/home/alice/x" and "/home/alice", not in
// "/home/alicebob".
bool EndsAName(const std::string& text, std::size_t at) {
    if (at >= text.size()) {
        return true;
    }
    const auto c = static_cast<unsigned char>(text[at]);
    return !std::isalnum(c) && c != '_' && c != '-';
}

// Each `what` that ends where a word ends: /home/al is no part of /home/alice.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        if (EndsAName(text, at + what.size())) {
            text.replace(at, what.size(), with);
            at += with.size();
        } else {
            at += what.size();
        }
    }
}

std::vector<std::string> FromEnvironment(std::initializer_list<const char*> variables) {
    std::vector<std::string> values;
    for (const char* variable : variables) {
        if (const auto value = platform::GetEnv(variable)) {
            values.push_back(*value);
        }
    }
    return values;
}

std::vector<std::string> UserAndHostNames() {
    std::vector<std::string> names = FromEnvironment({"USER", "LOGNAME", "USERNAME", "SUDO_USER"});
    names.push_back(platform::HostName());
    return names;
}

}  // namespace

PrivateNames::PrivateNames()
    : PrivateNames(FromEnvironment({"HOME", "USERPROFILE"}), UserAndHostNames()) {}

PrivateNames::PrivateNames(std::vector<std::string> homes, std::vector<std::string> names)
    : homes_(std::move(homes)), names_(std::move(names)) {
    // The root of a file system is no one's home, and a name of one letter is in every path.
    std::erase_if(homes_, [](const std::string& home) {
        return home.size() < 2 || std::all_of(home.begin(), home.end(),
                                              [](char c) { return IsSeparator(c) || c == ':'; });
    });
    std::erase_if(names_, [](const std::string& name) { return name.size() < 2; });
    // The longest first, so that a home inside another's is hidden whole.
    std::sort(homes_.begin(), homes_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string PrivateNames::Hide(std::string text) const {
    for (const std::string& home : homes_) {
        ReplaceAll(text, home, "~");
        // As JSON writes a Windows path.
        std::string escaped;
        for (const char c : home) {
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        if (escaped != home) {
            ReplaceAll(text, escaped, "~");
        }
    }
    static const std::string kHidden = "<user>";
    for (const std::string& name : names_) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            if (at > 0 && IsSeparator(text[at - 1]) && EndsAName(text, at + name.size())) {
                text.replace(at, name.size(), kHidden);
                at += kHidden.size();
            } else {
                at += name.size();
            }
        }
    }
    return text;
}
