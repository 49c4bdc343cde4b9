/*
 * Owns one file handle, with -1 for none, and closes it on destruction or before taking over
 * another.
 */
#include "platform/new_file.h"

#include <utility>

namespace platform {

NewFile::~NewFile() {
    Close();
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        // Otherwise the old handle would be overwritten and leak.
        Close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

bool NewFile::IsOpen() const {
    return handle_ != -1;
}

}  // namespace platform
