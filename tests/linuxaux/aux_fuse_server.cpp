#define FUSE_USE_VERSION 31
#include "aux_fuse_server.h"

#include <fuse.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "sim/dpcd_map.h"
#include "sim/power_on.h"

namespace notebook {

struct ServedDevice {
    std::string node;
    std::optional<tcon_sim::PoweredPanel> panel;  // none: a sink that answers zeros
    mode_t mode = 0600;
    int failErrno = 0;
    std::uint64_t failFrom = 0;       // the first failing request, counted from 1
    std::uint64_t failCount = 0;      // 0: every request from failFrom on
    std::uint64_t partialChunks = 0;  // a failing request first moves this many 16-byte chunks
    bool shortReads = false;
    // What the DP helpers read before every read request, as drm_dp_dpcd_read does on most
    // kernels (drm_dp_dpcd_probe of DP_DPCD_REV; 6.16 moved it to DP_LANE0_1_STATUS for a while):
    // one more transaction, and a failed one fails the read. None: a kernel without the probe.
    std::optional<std::uint32_t> probeAddress = 0x000;
    bool failAtProbe = false;  // a failing read request fails in its probe, before any data
    // Every n-th write request loses the sink's acknowledgement of its first transaction, and
    // drm_dp_dpcd_access sends that transaction again (up to 32 times): the sink takes it twice.
    std::uint64_t lostAckEvery = 0;
    std::chrono::microseconds delay{0};
    std::map<std::uint32_t, std::uint8_t> dpcd;    // bytes read here instead of the panel's
    std::map<std::uint32_t, std::uint8_t> memory;  // what was written to a sink without a panel
    struct ForeignWrite {
        // The count of earlier reads and writes at which this write falls due: with 0 it comes
        // before the first request, with 2 before the third. It happens once.
        std::uint64_t after;
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
        bool done = false;
    };
    std::vector<ForeignWrite> foreignWrites;

    std::uint64_t opens = 0;
    std::uint64_t probes = 0;
    std::uint64_t writtenTwice = 0;
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;

    // Requests are numbered from 1 over reads and writes together. With failFrom 3 and failCount
    // 2, requests 3 and 4 fail and 5 succeeds.
    bool Fails(std::uint64_t request) const {
        return failErrno != 0 && request >= failFrom &&
               (failCount == 0 || request < failFrom + failCount);
    }
};

namespace {

// An unknown name throws, so a misspelt layout stops the server from starting instead of serving a
// device that never fails.
int ErrnoNamed(const std::string& name) {
    static const std::map<std::string, int> kErrnos = {
        {"EIO", EIO},       {"ETIMEDOUT", ETIMEDOUT}, {"EBUSY", EBUSY},  {"EAGAIN", EAGAIN},
        {"ENODEV", ENODEV}, {"EPROTO", EPROTO},       {"EACCES", EACCES}};
    const auto found = kErrnos.find(name);
    if (found == kErrnos.end()) {
        throw std::invalid_argument("unknown errno " + name);
    }
    return found->second;
}

std::unique_ptr<ServedDevice> MakeDevice(const nlohmann::json& layout) {
    auto device = std::make_unique<ServedDevice>();
    device->node = layout.at("node").get<std::string>();
    if (layout.contains("panel")) {
        device->panel = tcon_sim::PowerOn(layout.at("panel").get<std::string>());
    }
    device->mode = layout.value("mode", 0600);
    if (layout.contains("fail_errno")) {
        device->failErrno = ErrnoNamed(layout.at("fail_errno").get<std::string>());
        device->failFrom = layout.value("fail_from", 1);
        device->failCount = layout.value("fail_count", 0);
    }
    device->partialChunks = layout.value("partial_chunks", 0);
    device->shortReads = layout.value("short_reads", false);
    if (layout.contains("dpcd_probe")) {
        const std::string probe = layout.at("dpcd_probe").get<std::string>();
        device->probeAddress =
            probe == "none"
                ? std::nullopt
                : std::optional(static_cast<std::uint32_t>(std::stoul(probe, nullptr, 0)));
    }
    device->failAtProbe = layout.value("fail_at_probe", false);
    device->lostAckEvery = layout.value("lost_ack_every", 0);
    const nlohmann::json fixed = layout.value("dpcd", nlohmann::json::object());
    for (auto entry = fixed.begin(); entry != fixed.end(); ++entry) {
        device->dpcd[static_cast<std::uint32_t>(std::stoul(entry.key(), nullptr, 0))] =
            entry.value().get<std::uint8_t>();
    }
    for (const auto& write : layout.value("foreign_writes", nlohmann::json::array())) {
        device->foreignWrites.push_back({write.at("after").get<std::uint64_t>(),
                                         write.at("address").get<std::uint32_t>(),
                                         write.at("bytes").get<std::vector<std::uint8_t>>()});
    }
    device->delay = std::chrono::microseconds(layout.value("delay_us", 0));
    return device;
}

// The context belongs to the request being served, so this works only inside a libfuse handler.
std::vector<std::unique_ptr<ServedDevice>>& Devices() {
    return *static_cast<std::vector<std::unique_ptr<ServedDevice>>*>(
        fuse_get_context()->private_data);
}

// The directory is flat: "/drm_dp_aux0" matches the node "drm_dp_aux0". The pointer stays good
// because the list does not change after construction.
ServedDevice* Find(const char* path) {
    for (auto& device : Devices()) {
        if (path[0] == '/' && device->node == path + 1) {
            return device.get();
        }
    }
    return nullptr;
}

void* Init(fuse_conn_info*, fuse_config* config) {
    // Every read and write must reach the panel as the program made it: no page cache, no
    // read-ahead, offsets and sizes as given.
    config->direct_io = 1;
    config->kernel_cache = 0;
    // libfuse replaces its private data with what this returns, so returning anything else would
    // cut Devices() off from the list.
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    const ServedDevice* device = Find(path);
    if (device == nullptr) {
        return -ENOENT;
    }
    st->st_mode = S_IFREG | device->mode;
    st->st_nlink = 1;
    st->st_size = tcon_sim::kDpcdAddressLimit;  // the kernel's devices end there too
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    // An offset of 0 for each entry tells libfuse that the whole listing is given in one call.
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& device : Devices()) {
        fill(buffer, device->node.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

// No permission check here: under default_permissions the kernel has already compared the mode
// from GetAttr with the caller.
int Open(const char* path, fuse_file_info* file) {
    ServedDevice* device = Find(path);
    if (device == nullptr) {
        return -ENOENT;
    }
    ++device->opens;
    file->direct_io = 1;
    return 0;
}

// Like the kernel: at most 16 bytes per AUX transaction, nothing past the DPCD space.
template <typename Step>
std::size_t InTransactions(off_t offset, std::size_t size, Step step) {
    // The offset must lie in 0 to kDpcdAddressLimit - 1, which Read and Write check first; past
    // the limit the subtraction below would wrap. With 16-byte transactions, 40 bytes at 0x200
    // become steps of 16, 16 and 8 at 0x200, 0x210 and 0x220.
    const auto address = static_cast<std::uint32_t>(offset);
    size = std::min<std::size_t>(size, tcon_sim::kDpcdAddressLimit - address);
    for (std::size_t done = 0; done < size; done += tcon_sim::kMaxAuxTransfer) {
        step(address + static_cast<std::uint32_t>(done), done,
             std::min<std::size_t>(tcon_sim::kMaxAuxTransfer, size - done));
    }
    return size;
}

// The driver's own traffic on the channel, between two of the program's requests.
void ForeignWrites(ServedDevice& device) {
    // Called before the current request is counted, so this is the number of requests already
    // made.
    const std::uint64_t requests = device.reads + device.writes;
    for (auto& write : device.foreignWrites) {
        if (!write.done && requests >= write.after) {
            write.done = true;
            if (device.panel) {
                device.panel->panel->Write(write.address, write.bytes);
            }
        }
    }
}

// A request that fails part-way: the kernel moves whole chunks until the failure and then
// answers with the count of what it moved, or with the error when that is nothing.
int Failed(const ServedDevice& device, std::size_t size, std::size_t& moved) {
    moved = std::min<std::size_t>(device.partialChunks * tcon_sim::kMaxAuxTransfer, size);
    // With two partial chunks, a 40-byte request moves 32 bytes and answers 32. A 32-byte request
    // would be moved whole, which is no failure, so it moves nothing and gets the error.
    if (moved == 0 || moved == size) {
        moved = 0;
        return -device.failErrno;
    }
    return static_cast<int>(moved);
}

// Fixed bytes win over the panel. Without a fixed byte, a panel's answer is left as Read already
// placed it, and a sink without a panel gives what was written there, or 0.
void ReadByte(ServedDevice& device, std::uint32_t address, std::uint8_t& byte) {
    if (const auto fixed = device.dpcd.find(address); fixed != device.dpcd.end()) {
        byte = fixed->second;
    } else if (!device.panel) {
        const auto stored = device.memory.find(address);
        byte = stored != device.memory.end() ? stored->second : 0;
    }
}

int Read(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info*) {
    ServedDevice* device = Find(path);
    if (device == nullptr || offset < 0) {
        return -EINVAL;
    }
    if (offset >= tcon_sim::kDpcdAddressLimit) {
        return 0;
    }
    std::this_thread::sleep_for(device->delay);
    ForeignWrites(*device);
    const bool fails = device->Fails(++device->reads + device->writes);
    if (device->probeAddress) {
        ++device->probes;
        if (fails && device->failAtProbe) {
            return -device->failErrno;
        }
        std::uint8_t revision = 0;
        if (device->panel) {
            device->panel->panel->Read(*device->probeAddress, std::span(&revision, 1));
        }
    }
    if (fails) {
        std::size_t moved = 0;
        const int answer = Failed(*device, size, moved);
        if (moved == 0) {
            return answer;
        }
        size = moved;
    }
    if (device->shortReads && size > 1) {
        size /= 2;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    return static_cast<int>(InTransactions(offset, size, [&](auto address, auto at, auto length) {
        const std::span<std::uint8_t> out(bytes + at, length);
        if (device->panel) {
            device->panel->panel->Read(address, out);
        }
        for (std::size_t i = 0; i < length; ++i) {
            ReadByte(*device, address + static_cast<std::uint32_t>(i), out[i]);
        }
    }));
}

int Write(const char* path, const char* buffer, std::size_t size, off_t offset, fuse_file_info*) {
    ServedDevice* device = Find(path);
    if (device == nullptr || offset < 0) {
        return -EINVAL;
    }
    if (offset >= tcon_sim::kDpcdAddressLimit) {
        return -EFBIG;
    }
    std::this_thread::sleep_for(device->delay);
    ForeignWrites(*device);
    if (device->Fails(device->reads + ++device->writes)) {
        std::size_t moved = 0;
        const int answer = Failed(*device, size, moved);
        if (moved == 0) {
            return answer;
        }
        size = moved;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    const bool lostAck = device->lostAckEvery != 0 && device->writes % device->lostAckEvery == 0;
    return static_cast<int>(InTransactions(offset, size, [&](auto address, auto at, auto length) {
        if (device->panel) {
            device->panel->panel->Write(address, std::span(bytes + at, length));
            if (lostAck && at == 0) {
                ++device->writtenTwice;
                device->panel->panel->Write(address, std::span(bytes + at, length));
            }
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                device->memory[address + static_cast<std::uint32_t>(i)] = bytes[at + i];
            }
        }
    }));
}

fuse_operations Operations() {
    // Operations not set below stay null, which tells libfuse that these files do not offer them.
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    return ops;
}

}  // namespace

AuxFuseServer::AuxFuseServer(const std::filesystem::path& mountpoint,
                             const nlohmann::json& devices) {
    // The devices are built before anything is mounted, so a bad layout throws with nothing to
    // undo.
    for (const auto& layout : devices) {
        devices_.push_back(MakeDevice(layout));
    }
    // Other users reach the files too (the test of a device without permission runs the program
    // as one), and the kernel checks each file's mode as it would a device node's.
    char program[] = "aux-notebook";
    char option[] = "-o";
    char options[] = "allow_other,default_permissions";
    char* argv[] = {program, option, options};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    const fuse_operations ops = Operations();
    fuse_ = fuse_new(&args, &ops, sizeof ops, &devices_);
    // Parsing may have copied the arguments into memory of its own.
    fuse_opt_free_args(&args);
    if (fuse_ == nullptr) {
        throw std::runtime_error("fuse_new failed");
    }
    if (fuse_mount(fuse_, mountpoint.c_str()) != 0) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        fuse_destroy(fuse_);
        throw std::runtime_error("mounting the FUSE files on " + mountpoint.string() + " failed");
    }
    // Started last, when the mount stands and the devices are complete.
    loop_ = std::thread([this] { fuse_loop(fuse_); });
}

AuxFuseServer::~AuxFuseServer() {
    fuse_exit(fuse_);
    // Ends the connection, so the loop's wait for the next request returns.
    fuse_unmount(fuse_);
    // The loop still uses the handle and the devices until it returns, so the join comes before
    // fuse_destroy and before the members go.
    loop_.join();
    fuse_destroy(fuse_);
}

nlohmann::json AuxFuseServer::Counts() const {
    nlohmann::json counts = nlohmann::json::object();
    for (const auto& device : devices_) {
        counts[device->node] = {{"opens", device->opens},
                                {"reads", device->reads},
                                {"writes", device->writes},
                                {"probes", device->probes},
                                {"written_twice", device->writtenTwice}};
    }
    return counts;
}

}  // namespace notebook
