/*
 * Moves and closes a file's native handle; the source of a move keeps -1, so its destructor cannot
 * close the handle again.
 */
#include <utility>

#include "platform/regular_file.h"

namespace platform {

RegularFile::RegularFile(RegularFile&& other) noexcept
    : native_(std::exchange(other.native_, -1)), error_(std::move(other.error_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        // Must run before native_ is overwritten.
        Close();
        native_ = std::exchange(other.native_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

RegularFile::~RegularFile() {
    Close();
}

}  // namespace platform
