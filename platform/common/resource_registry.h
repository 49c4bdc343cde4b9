// Resources that the linked-in files of a program register before main runs: the resource section
// of programs that have none, and the resources of test programs on every platform.
#pragma once

#include "platform/resources.h"

namespace platform {

std::optional<ResourceBytes> FindRegisteredResource(const wchar_t* type, int id);

}  // namespace platform
