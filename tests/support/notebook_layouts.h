// The adapter layouts real notebooks show the graphics runtime, for the end-to-end tests of every
// program: where the built-in panel sits, if it can be told apart at all.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

struct NotebookLayout {
    const char* name;
    const char* adapters;     // the panel file's "adapters", as JSON
    bool panelFound;          // exactly one internal, attached, active DisplayPort output
    const char* panelOutput;  // as tconctl names it
};

inline const std::vector<NotebookLayout>& NotebookLayouts() {
    static const std::vector<NotebookLayout> layouts = {
        {"monitor first", R"([["external-dp", "panel"]])", true, "adapter 0, output 1"},
        {"discrete GPU first", R"([["hdmi"], ["panel"]])", true, "adapter 1, output 0"},
        {"empty port first", R"([["detached-dp", "panel"]])", true, "adapter 0, output 1"},
        {"panel not active", R"([["panel-inactive"]])", false, ""},
        {"monitor only", R"([["external-dp"]])", false, ""},
        {"two panels", R"([["panel", "panel"]])", false, ""},
    };
    return layouts;
}

inline nlohmann::json LayoutKeys(const NotebookLayout& layout) {
    return {{"adapters", nlohmann::json::parse(layout.adapters)}};
}

// Trace lines of calls that went to an output other than the panel.
inline std::vector<std::string> CallsElsewhere(const std::vector<std::string>& trace) {
    std::vector<std::string> elsewhere;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(elsewhere),
                 [](const std::string& line) { return line.find(" adapter ") != line.npos; });
    return elsewhere;
}

}  // namespace testsupport
