// One mount in the notebook's private mount namespace, undone when the scope ends.
#pragma once

#include <filesystem>
#include <string>

namespace notebook {

class MountScope {
  public:
    // Throws std::system_error naming the source and the target.
    MountScope(const std::string& source, const std::filesystem::path& target, const char* type,
               unsigned long flags, const char* data = nullptr);
    ~MountScope();
    MountScope(const MountScope&) = delete;
    MountScope& operator=(const MountScope&) = delete;

  private:
    std::filesystem::path target_;
};

// Leaves the mounts of the calling process's namespace, so that nothing mounted from here on is
// seen by any other process. Throws std::system_error.
void EnterPrivateMountNamespace();

}  // namespace notebook
