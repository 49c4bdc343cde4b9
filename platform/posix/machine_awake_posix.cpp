// A logind inhibitor lock holds as long as any copy of its descriptor is open: ours is closed
// when the scope ends, and the kernel closes it if the process dies, so a killed pass never
// leaves the machine unable to sleep.
#include <fcntl.h>
#include <unistd.h>

#include "platform/machine_awake.h"
#include "system_bus.h"

namespace platform {

struct MachineKeptAwake::Held {
    int descriptor = -1;
};

MachineKeptAwake::MachineKeptAwake(const std::string& who, const std::string& why, CWnd*)
    : held_(std::make_unique<Held>()) {
    SystemBus bus;
    std::string problem;
    if (!bus.Open(problem)) {
        problems_ = "sleep and shut-down not held off: " + problem;
        return;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                               "sleep:shutdown:idle:handle-lid-switch", who.c_str(), why.c_str(),
                               "block");
    int descriptor = -1;
    if (r >= 0) {
        r = sd_bus_message_read(reply, "h", &descriptor);
    }
    if (r >= 0) {
        // The reply owns the descriptor it carries; ours outlives it.
        held_->descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (held_->descriptor < 0) {
            r = -errno;
        }
    }
    sd_bus_message_unref(reply);
    if (r < 0) {
        problems_ = "sleep and shut-down not held off: logind refused or is not there (" +
                    SystemBus::Describe(error, r) + ")";
    }
    sd_bus_error_free(&error);
}

MachineKeptAwake::~MachineKeptAwake() {
    if (held_->descriptor >= 0) {
        ::close(held_->descriptor);
    }
}

}  // namespace platform
