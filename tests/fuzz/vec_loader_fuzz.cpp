// Any file handed to the updater as an image: the loader answers with one of its codes and
// describes only what it stored, never touching memory beyond the image buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/updater_host.h"
#include "tests/fuzz/fuzz_check.h"
#include "updater/vec_loader.h"

namespace {

namespace fs = std::filesystem;

// An in-memory file that the loader opens by name: no disk traffic per input, nothing to clean up,
// and private to the process, so parallel fuzzing jobs do not read each other's inputs.
struct MemoryFile {
    explicit MemoryFile(const char* name) : descriptor(::memfd_create(name, 0)) {
        FUZZ_CHECK(descriptor >= 0);
        path = "/proc/self/fd/" + std::to_string(descriptor);
    }
    void Store(const std::uint8_t* data, std::size_t size) const {
        FUZZ_CHECK(::ftruncate(descriptor, 0) == 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t written =
                ::pwrite(descriptor, data + done, size - done, static_cast<off_t>(done));
            FUZZ_CHECK(written > 0);
            done += static_cast<std::size_t>(written);
        }
    }
    int descriptor;
    fs::path path;
};

const MemoryFile& Image() {
    static const MemoryFile file("vec_loader_fuzz.vec");
    return file;
}

const fs::path& ImageFile() {
    return Image().path;
}

void StoreImage(const std::uint8_t* data, std::size_t size) {
    Image().Store(data, size);
}

// What the loader accepted, written back as an image file as any tool writes one: loading that
// must give the same image, or the loader took some record for another byte than it holds.
void CheckRoundTrip(std::int32_t kind, const std::uint8_t* image, std::uint32_t count) {
    static const MemoryFile again("vec_loader_fuzz_again.vec");
    std::string text;
    text.reserve(count * 4);
    char line[8];
    for (std::uint32_t i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%02X\r\n", image[i]);
        text += line;
    }
    again.Store(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    auto buffer = std::make_unique<std::uint8_t[]>(kImageBufferSize);
    ImageSlots slots;
    slots.buffer = buffer.get();
    FUZZ_CHECK(LoadVecImage(again.path, kind, slots) == RC_OK);
    FUZZ_CHECK(slots.byteCount == count);
    FUZZ_CHECK(std::equal(image, image + kImageBufferSize, buffer.get()));
}

// A file holding a NUL byte is no text (UTF-16, a binary image) and is refused as a file that
// cannot be read as an image, before anything in the slots changes; so is one that begins with
// two byte-order marks.
void CheckLoad(std::int32_t kind, bool text) {
    // Exactly the buffer's size on the heap, so AddressSanitizer sees any byte beyond it.
    auto buffer = std::make_unique<std::uint8_t[]>(kImageBufferSize);
    ImageSlots slots;
    slots.buffer = buffer.get();
    slots.loaded = 7;
    std::string cause;
    const ResultCode result = LoadVecImage(ImageFile(), kind, slots, &cause);
    // Every refusal says why, on one line a terminal or a log shows as it is.
    FUZZ_CHECK(result == RC_OK || !cause.empty());
    FUZZ_CHECK(
        std::all_of(cause.begin(), cause.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));

    if (!text) {
        FUZZ_CHECK(result == RC_FILE);
        FUZZ_CHECK(slots.loaded == 7);
        return;
    }
    FUZZ_CHECK(result == RC_OK || result == RC_IMAGE_SIZE || result == RC_CFG_SIGNATURE ||
               result == RC_NOT_AN_IMAGE);
    FUZZ_CHECK(slots.buffer == buffer.get());
    FUZZ_CHECK(result != RC_CFG_SIGNATURE || kind == vec_cfg);
    // Only a file longer than the buffer, or one with a line that is no byte, is refused before
    // the kind is recorded.
    FUZZ_CHECK(slots.kind == kind || result == RC_IMAGE_SIZE || result == RC_NOT_AN_IMAGE);
    if (result != RC_OK) {
        FUZZ_CHECK(slots.loaded == 0);
        return;
    }
    FUZZ_CHECK(slots.loaded == 1);
    const std::uint32_t count = slots.byteCount;
    FUZZ_CHECK(count <= kImageBufferSize);
    FUZZ_CHECK(slots.sectorCount == (count + 4095) / 4096);
    for (std::uint32_t i = count; i < kImageBufferSize; ++i) {
        FUZZ_CHECK(buffer[i] == 0xFF);  // nothing stored past the records that were read
    }
    if (kind == vec_cfg) {
        FUZZ_CHECK(count < 16384 && count >= 0x2DC);
        FUZZ_CHECK(buffer[0] == 0xA5 && buffer[1] == 0xF0);
    } else {
        const std::uint32_t length = std::uint32_t{buffer[0]} << 8 | buffer[1];
        FUZZ_CHECK(length + 8 <= count && count >= 0x6006);
    }
    CheckRoundTrip(kind, buffer.get(), count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StoreImage(data, size);
    // Refused as no text too: a file that begins with two byte-order marks, which no editor
    // writes.
    static constexpr std::uint8_t kTwoMarks[] = {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF};
    const bool twoMarks =
        size >= sizeof kTwoMarks && std::memcmp(data, kTwoMarks, sizeof kTwoMarks) == 0;
    const bool text = std::find(data, data + size, 0) == data + size && !twoMarks;
    CheckLoad(vec_cfg, text);
    CheckLoad(vec_code, text);

    // Without a buffer the file is still opened (and read for a NUL byte) first, then refused;
    // nothing is written.
    ImageSlots none;
    FUZZ_CHECK(LoadVecImage(ImageFile(), vec_code, none) == (text ? RC_NO_BUFFERS : RC_FILE));
    FUZZ_CHECK(none.loaded == 0 && none.byteCount == 0);
    return 0;
}
