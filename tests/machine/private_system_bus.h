// A system bus of the test's own: a dbus-daemon with its own configuration and socket, named by
// DBUS_SYSTEM_BUS_ADDRESS while the object lives, with python3-dbusmock's logind and UPower
// templates on it. Debian's dbusmock is for Debian's /usr/bin/python3, whatever python3 comes
// first on the path. The mocks and the daemon are ended when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace machinetest {

struct Battery {
    bool onBattery = false;
    double percent = 80;
    std::uint32_t state = 2;  // UPower's device states: 1 charging, 2 discharging, 4 full
};

class PrivateSystemBus {
  public:
    explicit PrivateSystemBus(const Battery& battery);
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Whether the daemon and both mocks came up; `Problem()` says what did not.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // The calls that logind's mock saw, one line each, as dbusmock logs them.
    std::string LogindCalls() const;
    // logind's list of the inhibitor locks now held, as dbus-send prints it.
    std::string Inhibitors() const;
    // Whether a lock of ours is listed.
    bool LockHeld() const;

  private:
    pid_t Start(const std::vector<std::string>& command, const std::string& log);
    bool WaitForName(const std::string& name);
    std::string Ask(const std::vector<std::string>& arguments) const;

    std::filesystem::path folder_;
    std::vector<pid_t> children_;
    std::string problem_;
};

// The DBUS_SYSTEM_BUS_ADDRESS of a bus that is not there.
inline constexpr const char* kNoBusAddress = "unix:path=/nonexistent/system_bus_socket";

}  // namespace machinetest
