// A connection of our own to the system bus, through sd-bus, for the few calls a pass makes there.
// Its own connection rather than sd-bus's shared default one: the pass ends it when it is done,
// and a library inside the same program keeps its own.
#pragma once

#include <systemd/sd-bus.h>

#include <cstring>
#include <string>

namespace platform {

class SystemBus {
  public:
    SystemBus() = default;
    ~SystemBus() { sd_bus_flush_close_unref(bus_); }
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // sd-bus takes the bus's address from DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
    bool Open(std::string& problem) {
        const int r = sd_bus_open_system(&bus_);
        if (r < 0) {
            bus_ = nullptr;
            problem = std::string("no system bus (") + std::strerror(-r) + ")";
            return false;
        }
        // A bus that takes long to answer must not hold up the pass for sd-bus's 25 s default.
        sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
        return true;
    }
    sd_bus* get() const { return bus_; }

    static std::string Describe(const sd_bus_error& error, int r) {
        if (sd_bus_error_is_set(&error) && error.message != nullptr) {
            return error.message;
        }
        return std::strerror(-r);
    }

  private:
    static constexpr std::uint64_t kCallTimeoutUs = 5'000'000;
    sd_bus* bus_ = nullptr;
};

}  // namespace platform
