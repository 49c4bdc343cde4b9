// Two ways a test reaches the panel with AUX transactions: straight into the model, or through
// the control library's entry points as the AUX layer does.
#pragma once

#include <cstdint>
#include <span>

#include "sim/control_lib_sim.h"
#include "sim/ctl_records.h"
#include "sim/panel.h"

namespace tcon_sim::testing {

class AuxPort {
  public:
    virtual ~AuxPort() = default;
    virtual void Read(std::uint32_t address, std::span<std::uint8_t> out) = 0;
    virtual void Write(std::uint32_t address, std::span<const std::uint8_t> data) = 0;
};

class PanelPort : public AuxPort {
  public:
    explicit PanelPort(Panel& panel) : panel_(panel) {}
    void Read(std::uint32_t address, std::span<std::uint8_t> out) override;
    void Write(std::uint32_t address, std::span<const std::uint8_t> data) override;

  private:
    Panel& panel_;
};

// Throws std::runtime_error when the library refuses a transaction.
class LibraryPort : public AuxPort {
  public:
    LibraryPort(ControlLibSim& library, ctl::OutputHandle output)
        : library_(library), output_(output) {}
    void Read(std::uint32_t address, std::span<std::uint8_t> out) override;
    void Write(std::uint32_t address, std::span<const std::uint8_t> data) override;

  private:
    ControlLibSim& library_;
    ctl::OutputHandle output_;
};

ctl::AuxRecord MakeAuxArgs(ctl::AuxOperation op, std::uint32_t address, std::uint32_t size);

// Init and enumeration as the AUX layer does them; the panel's output, or throws.
ctl::OutputHandle PowerOnFirstOutput(ControlLibSim& library, ctl::ApiHandle& api);

}  // namespace tcon_sim::testing
