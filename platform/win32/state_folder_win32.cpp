#include <windows.h>
// windows.h first
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/state_folder.h"
#include "system_error_text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using Sid = std::vector<BYTE>;

// What lets someone change the folder's names or who may: add a file or a folder, remove one,
// change attributes (a reparse point among them), the access list or the owner, or remove the
// folder itself.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                        FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

  private:
    HANDLE handle_;
};

// Memory that the security functions hand out with LocalAlloc.
class LocalMemory {
  public:
    LocalMemory() = default;
    ~LocalMemory() { LocalFree(memory_); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    void** out() { return reinterpret_cast<void**>(&memory_); }
    PSECURITY_DESCRIPTOR descriptor() const { return memory_; }

  private:
    HLOCAL memory_ = nullptr;
};

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    Sid sid(size);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
        return {};
    }
    sid.resize(size);
    return sid;
}

Sid CurrentUser() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return {};
    }
    const OwnedHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    Sid sid(GetLengthSid(user));
    CopySid(static_cast<DWORD>(sid.size()), sid.data(), user);
    return sid;
}

std::wstring SidText(const void* sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<void*>(sid), &text)) {
        return L"?";
    }
    std::wstring copy = text;
    LocalFree(text);
    return copy;
}

// Who may own the folder and change it, the POSIX side's rule in Windows' terms: the
// Administrators and SYSTEM (root), or the user running the tools.
struct Trusted {
    std::vector<Sid> sids{WellKnown(WinLocalSystemSid), WellKnown(WinBuiltinAdministratorsSid),
                          CurrentUser()};
    bool Holds(PSID sid) const {
        for (const Sid& trusted : sids) {
            if (!trusted.empty() && EqualSid(const_cast<BYTE*>(trusted.data()), sid)) {
                return true;
            }
        }
        return false;
    }
};

enum class Verdict { kOurs, kOthersMayWrite, kNotOurs };

// The owner must be one of `trusted`, and no allowing entry of the access list may give anybody
// else a right that changes the folder. An entry the folder's own access does not take (one that
// is only inherited by what is made in it) and a denying one change nothing; an allowing entry of
// a kind we do not read is taken as letting anybody in.
Verdict Judge(PSID owner, PACL dacl, const Trusted& trusted, std::wstring& who) {
    if (owner == nullptr || !trusted.Holds(owner)) {
        who = L"owned by " + (owner ? SidText(owner) : std::wstring(L"nobody"));
        return Verdict::kNotOurs;
    }
    if (dacl == nullptr) {
        who = L"writable by everybody (it has no access list)";
        return Verdict::kOthersMayWrite;
    }
    ACL_SIZE_INFORMATION size{};
    if (!GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
        who = L"its access list cannot be read";
        return Verdict::kNotOurs;
    }
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            who = L"its access list cannot be read";
            return Verdict::kNotOurs;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        switch (header->AceType) {
            case ACCESS_DENIED_ACE_TYPE:
            case ACCESS_DENIED_OBJECT_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
                continue;
            case ACCESS_ALLOWED_ACE_TYPE: {
                const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
                const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
                if ((allowed->Mask & kChangingRights) != 0 && !trusted.Holds(sid)) {
                    who = L"writable by " + SidText(sid);
                    return Verdict::kOthersMayWrite;
                }
                continue;
            }
            default:
                who = L"its access list allows in a way these tools do not read";
                return Verdict::kOthersMayWrite;
        }
    }
    return Verdict::kOurs;
}

bool Empty(const fs::path& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        empty = name == L"." || name == L"..";
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

std::string Narrow(const std::wstring& text) {
    return fs::path(text).string();
}

// Made when missing, with the security `sddl` describes; then opened, never through a link
// or junction (a reparse point), and examined on what was opened: a folder, owned by one of
// Trusted and changeable by nobody else. %ProgramData% lets every user make folders in it, and
// one made there first by somebody else is refused, never used. A folder of ours whose access
// list lets others in (as a folder made under %ProgramData%'s own list by earlier versions does)
// is given our list when it is empty; one that holds files that anybody could have put there is
// refused.
StateFolder Examine(const fs::path& folder, const std::wstring& sddl) {
    StateFolder result;
    const Trusted trusted;
    LocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1,
            reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.out()), nullptr)) {
        result.error = "cannot describe the access list of " + folder.string() + ": " +
                       SystemErrorText(GetLastError());
        return result;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.descriptor(), FALSE};
    if (!CreateDirectoryW(folder.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) {
        result.error = "cannot make " + folder.string() + ": " + SystemErrorText(GetLastError());
        return result;
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    OwnedHandle opened(CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC, share, nullptr,
                                   OPEN_EXISTING, flags, nullptr));
    const bool mayRepair = opened.valid();
    OwnedHandle readOnly(mayRepair ? INVALID_HANDLE_VALUE
                                   : CreateFileW(folder.c_str(), READ_CONTROL, share, nullptr,
                                                 OPEN_EXISTING, flags, nullptr));
    const HANDLE handle = mayRepair ? opened.get() : readOnly.get();
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = "cannot open " + folder.string() + ": " + SystemErrorText(GetLastError());
        return result;
    }
    const std::string refused = folder.string() + " is not the tools' folder";
    const std::string rule =
        "; it must be owned by the Administrators, SYSTEM or the user running the tools, and "
        "nobody else may write to it; it is left as it is";
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        result.error = refused + " (a link or not a folder)" + rule;
        return result;
    }
    for (int look = 0; look < 2; ++look) {
        PSID owner = nullptr;
        PACL dacl = nullptr;
        LocalMemory seen;
        const DWORD read = GetSecurityInfo(
            handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
            nullptr, &dacl, nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(seen.out()));
        if (read != ERROR_SUCCESS) {
            result.error =
                "cannot read who may write to " + folder.string() + ": " + SystemErrorText(read);
            return result;
        }
        std::wstring who;
        const Verdict verdict = Judge(owner, dacl, trusted, who);
        if (verdict == Verdict::kOurs) {
            // A name that slipped in before our list was set could be anybody's.
            if (look == 1 && !Empty(folder)) {
                result.error = refused +
                               ": it was writable by others and holds files that "
                               "anybody could have put there; look at them, remove the "
                               "folder, and run again";
                return result;
            }
            result.path = folder;
            return result;
        }
        if (verdict == Verdict::kNotOurs || look == 1) {
            result.error = refused + " (" + Narrow(who) + ")" + rule;
            return result;
        }
        if (!Empty(folder)) {
            result.error = refused + " (" + Narrow(who) +
                           ") and holds files that anybody could have put there; look at them, "
                           "remove the folder, and run again";
            return result;
        }
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL ours = nullptr;
        if (!mayRepair ||
            !GetSecurityDescriptorDacl(descriptor.descriptor(), &present, &ours, &defaulted) ||
            SetSecurityInfo(handle, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, ours, nullptr) != ERROR_SUCCESS) {
            result.error = refused + " (" + Narrow(who) + ")" + rule;
            return result;
        }
    }
    result.error = refused + rule;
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
    // Owned by the Administrators, whichever of them made it, and theirs and SYSTEM's alone: full
    // control, inherited by every journal made in it, nothing taken from %ProgramData%'s list.
    return Examine(folder, L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

StateFolder NamedStateFolder(const fs::path& folder) {
    // The user running the tools too, as the POSIX side makes such a folder that user's own.
    const Trusted trusted;
    return Examine(folder, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" +
                               SidText(trusted.sids.back().data()) + L")");
}

// A file made in the folder inherits its access list, which lets nobody else write to it.
bool KeepFromOthers(const fs::path&, std::string&) {
    return true;
}

// A move made with MOVEFILE_WRITE_THROUGH is on the disk when it returns; NTFS keeps its folders
// in its own journal, so there is nothing more to flush.
bool FlushFolder(const fs::path&, std::string&) {
    return true;
}

}  // namespace platform
