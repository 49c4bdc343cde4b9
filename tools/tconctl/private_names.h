// The names of the person and the machine that a report must not carry: the user's home folder,
// the user's names (the one logged in, and under sudo the one who asked) and the machine's name,
// wherever they stand in a path. A report goes to people outside, and a path such as
// /home/alice/src/... says who sent it.
#pragma once

#include <string>
#include <vector>

class PrivateNames {
  public:
    // Takes them from this process's environment and system.
    PrivateNames();
    PrivateNames(std::vector<std::string> homes, std::vector<std::string> names);

    // `text` with each home folder as "~" and each name that is a whole part of a path (between
    // separators, or after one and before the end of a word) as "<user>".
    std::string Hide(std::string text) const;

  private:
    std::vector<std::string> homes_;
    std::vector<std::string> names_;
};
