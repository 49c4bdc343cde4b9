// auxprobe: reads DPCD bytes of the panel through the AUX layer's shared library, exactly as
// another program would use it: load the library, open, read, close.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpuaux/gpuaux_export.h"
#include "platform/module.h"
#include "platform/process_start.h"

namespace {

using PfnInit = std::int32_t(GPUAUX_CALL*)();
using PfnDeInit = std::int32_t(GPUAUX_CALL*)();
using PfnNativeAux = std::int32_t(GPUAUX_CALL*)(std::int32_t, std::uint32_t, std::uint8_t,
                                                std::uint8_t*);

// Only its address matters: it gives LibraryFoldersBeside a point inside this program to search
// from.
const int kModuleAnchor = 0;

// Tries the folders in the order given and keeps the first library that loads. Null means none
// did; otherwise the caller must unload it.
platform::ModuleHandle LoadAuxLibrary() {
    const std::string name = platform::SharedLibraryFileName("gpuaux");
    for (const auto& folder : platform::LibraryFoldersBeside(&kModuleAnchor)) {
        if (auto module = platform::LoadModuleFile(folder / name)) {
            return module;
        }
    }
    return nullptr;
}

// Base 0 lets the prefix choose: "0x10" is 16, "010" is 8. Empty text and trailing characters as
// in "12z" are refused, and an overflow comes back as the largest value, which exceeds max. The
// value is written even on refusal.
bool ParseNumber(const char* text, unsigned long max, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 0);
    return end != text && *end == '\0' && value <= max;
}

// Exit code 2 marks wrong usage, as against 1 for a failure at run time.
int Usage() {
    std::fputs(
        "usage: auxprobe [ADDRESS [LENGTH]]\n"
        "Reads LENGTH (1..16, default 1) DPCD bytes from ADDRESS (default 0x00000).\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::PrepareProcess()) {
        return 1;
    }
    unsigned long address = 0;
    unsigned long length = 1;
    if (argc > 3 || (argc > 1 && std::string(argv[1]) == "--help")) {
        return Usage();
    }
    // Checked before the library is loaded. The limit of 16 matches the buffer below and lets
    // length fit the byte that the call takes.
    if ((argc > 1 && !ParseNumber(argv[1], 0xFFFFF, address)) ||
        (argc > 2 && (!ParseNumber(argv[2], 16, length) || length == 0))) {
        return Usage();
    }

    platform::ModuleHandle library = LoadAuxLibrary();
    if (library == nullptr) {
        std::fprintf(stderr, "auxprobe: cannot load %s\n",
                     platform::SharedLibraryFileName("gpuaux").c_str());
        return 1;
    }
    auto init = reinterpret_cast<PfnInit>(platform::FindSymbol(library, "GPU_InitCAPI"));
    auto deinit = reinterpret_cast<PfnDeInit>(platform::FindSymbol(library, "GPU_DeInitCAPI"));
    auto aux = reinterpret_cast<PfnNativeAux>(platform::FindSymbol(library, "GPU_NativeAuxCAPI"));
    // All three must be found before the first call, so that a successful open can always be
    // followed by a close.
    if (init == nullptr || deinit == nullptr || aux == nullptr) {
        std::fputs("auxprobe: the AUX library lacks its exports\n", stderr);
        platform::UnloadModule(library);
        return 1;
    }

    int exitCode = 0;
    if (const std::int32_t opened = init(); opened != 0) {
        std::fprintf(stderr, "auxprobe: GPU_InitCAPI failed with %d\n", opened);
        exitCode = 1;
    } else {
        std::uint8_t bytes[16] = {};
        const std::int32_t result =
            aux(0, static_cast<std::uint32_t>(address), static_cast<std::uint8_t>(length), bytes);
        if (result != 0) {
            std::fprintf(stderr, "auxprobe: GPU_NativeAuxCAPI failed with %d\n", result);
            exitCode = 1;
        } else {
            // The address is padded to five digits: 0x100 prints as 00100.
            std::printf("DPCD %05lX:", address);
            for (unsigned long i = 0; i < length; ++i) {
                std::printf(" %02X", bytes[i]);
            }
            std::printf("\n");
        }
    }
    // Runs after a failed open or read too, and must come before the unload, which would leave the
    // pointer dangling.
    deinit();
    platform::UnloadModule(library);
    return exitCode;
}
