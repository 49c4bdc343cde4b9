#include "task_host.h"

namespace testsupport {

// imageBytes_ is declared before image_, so the size is read before the move empties `image`.
TaskHost::TaskHost(std::uint16_t command, std::int32_t kind, std::vector<std::uint8_t> image)
    : command_(command),
      kind_(kind),
      imageBytes_(image.size()),
      image_(std::move(image)),
      readBack_(kImageBufferSize) {
    image_.resize(kImageBufferSize);
}

std::uint8_t TaskHost::SectorCount() const {
    // Rounds up: 4096 bytes make 1 sector, 4097 make 2.
    return static_cast<std::uint8_t>((imageBytes_ + 4095) / 4096);
}

ResultCode TaskHost::RunTask() {
    SilentTaskWindow window;
    if (const ResultCode opened = tcon_.Open(); opened != RC_OK) {
        return opened;
    }
    const ResultCode result =
        (command_ & CMD_VERSION) != 0 ? CheckVersion(this, &window) : UpdateFlash(this, &window);
    tcon_.Close();
    return result;
}

}  // namespace testsupport
