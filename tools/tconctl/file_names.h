// File names on tconctl's command line. An empty one is what a script's unset variable gives:
// it is refused, never taken as no file (an update with "--backup $BACKUP" must not run without
// the backup that was asked for).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

inline CLI::Validator AFileName() {
    return CLI::Validator(
        [](const std::string& name) {
            return name.empty() ? std::string("an empty name is not a file (an unset variable?)")
                                : std::string();
        },
        "", "a file name");
}
