#pragma once

#include <stdexcept>

namespace tcon_sim {

// A panel file, its flash image or its trace cannot be used as given.
class PanelFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tcon_sim
