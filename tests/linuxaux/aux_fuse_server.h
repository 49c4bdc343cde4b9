// DP AUX devices served as FUSE files: a read or write at an offset reaches the simulated panel
// at that DPCD address in transactions of at most 16 bytes, as the kernel's devices reach a sink.
// A device can fail with an errno from a given request on (after moving some whole chunks, as
// the kernel does), answer reads short, take its time, answer fixed bytes at some addresses, or
// see the driver's own writes between the program's requests. A device without a panel keeps
// what is written to it and answers zeros elsewhere.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

struct fuse;

namespace notebook {

struct ServedDevice;

class AuxFuseServer {
  public:
    // `devices` is the layout's list (see aux_notebook.cpp); those with a "panel" file lead to a
    // simulated panel powered on from it, the others to a sink that answers zeros. Throws.
    AuxFuseServer(const std::filesystem::path& mountpoint, const nlohmann::json& devices);
    ~AuxFuseServer();
    AuxFuseServer(const AuxFuseServer&) = delete;
    AuxFuseServer& operator=(const AuxFuseServer&) = delete;

    // {"drm_dp_aux0": {"opens": n, "reads": n, "writes": n}, ...}
    nlohmann::json Counts() const;

  private:
    std::vector<std::unique_ptr<ServedDevice>> devices_;
    ::fuse* fuse_ = nullptr;
    std::thread loop_;
};

}  // namespace notebook
