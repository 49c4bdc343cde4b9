#include "gpuaux/library_hints.h"

namespace gpuaux {

std::optional<std::string> DeviceReportFrom(void* entry) {
    const auto report = reinterpret_cast<PfnAuxDeviceReport>(entry);
    if (report == nullptr) {
        return std::nullopt;
    }
    // The devices may change between the two calls; the second one's length is what counts.
    std::string text(report(nullptr, 0) + 1, '\0');
    const std::size_t length = report(text.data(), text.size());
    if (length == 0 || length >= text.size()) {
        return std::nullopt;
    }
    text.resize(length);
    return text;
}

std::optional<std::string> KernelErrorFrom(void* entry) {
    const auto last = reinterpret_cast<PfnAuxLastKernelError>(entry);
    if (last == nullptr) {
        return std::nullopt;
    }
    char text[128] = {};
    const std::size_t length = last(text, sizeof text);
    if (length == 0 || length >= sizeof text) {
        return std::nullopt;
    }
    return std::string(text, length);
}

std::optional<std::vector<std::uint8_t>> OutputEdidFrom(void* entry, void* output) {
    const auto edid = reinterpret_cast<PfnOutputEdid>(entry);
    if (edid == nullptr || output == nullptr) {
        return std::nullopt;
    }
    // An EDID is whole 128-byte blocks, 256 of them at most (E-DDC's segments); anything else is
    // not one, and a length that changes between the calls is taken from the second.
    constexpr std::uint32_t kLargest = 256 * 128;
    std::vector<std::uint8_t> bytes(kLargest);
    const std::uint32_t length = edid(output, bytes.data(), kLargest);
    if (length == 0 || length > kLargest || length % 128 != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace gpuaux
