#include <windows.h>
// windows.h first
#include <shlobj.h>

#include "platform/state_folder.h"
#include "system_error_text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Made when missing; refused when it is a link or junction (a reparse point) or not a folder.
// %ProgramData%'s own permissions let users create folders but not change another's, and a folder
// made by an administrator's program inherits them.
StateFolder Examine(const fs::path& folder) {
    StateFolder result;
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        result.error = "cannot make " + folder.string() + ": " + SystemErrorText(GetLastError());
        return result;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        result.error = folder.string() +
                       " is not the tools' folder (a link or not a folder); it "
                       "is left as it is";
        return result;
    }
    result.path = folder;
    return result;
}

}  // namespace

StateFolder MachineStateFolder() {
    // Asked of the system rather than of %ProgramData%, which the caller's environment could
    // point anywhere.
    PWSTR data = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &data))) {
        CoTaskMemFree(data);
        return {std::nullopt, "the system names no ProgramData folder"};
    }
    const fs::path folder = fs::path(data) / L"tcon";
    CoTaskMemFree(data);
    return Examine(folder);
}

StateFolder NamedStateFolder(const fs::path& folder) {
    return Examine(folder);
}

// A file made in the folder inherits its permissions, which %ProgramData% gives its creator and
// the administrators alone to change.
bool KeepFromOthers(const fs::path&, std::string&) {
    return true;
}

// A move made with MOVEFILE_WRITE_THROUGH is on the disk when it returns; NTFS keeps its folders
// in its own journal, so there is nothing more to flush.
bool FlushFolder(const fs::path&, std::string&) {
    return true;
}

}  // namespace platform
