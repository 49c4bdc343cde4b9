// The journals' folder on Windows: made with an access list of its own, refused when somebody
// else owns it or may write to it, and given our list when an earlier version left it open and
// empty. What Wine lets a test set up: access lists of any kind, not another user's ownership.
#include <windows.h>
// windows.h first
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/state_folder.h"
#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() /
                            ("state-folder-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return folder;
}

// A folder made as somebody else (or an earlier version) makes it: with `sddl` as its security,
// set again once made, so that a system that keeps it as file modes (Wine) takes it whole, past
// the process's umask.
bool MakeWith(const fs::path& folder, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    bool made = CreateDirectoryW(folder.c_str(), &attributes) != 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (made && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present) {
        made = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                                     nullptr) == ERROR_SUCCESS;
    }
    LocalFree(descriptor);
    return made;
}

struct Entry {
    std::wstring sid;
    ACCESS_MASK mask;
    BYTE flags;
};

// The folder's access list as SID texts, and whether it is protected from its parent's.
std::vector<Entry> AccessList(const fs::path& folder, bool& isProtected) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<Entry> entries;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return entries;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    ACL_SIZE_INFORMATION size{};
    if (dacl != nullptr && GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
        for (DWORD i = 0; i < size.AceCount; ++i) {
            void* ace = nullptr;
            GetAce(dacl, i, &ace);
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            LPWSTR text = nullptr;
            ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &text);
            entries.push_back({text ? text : L"?", allowed->Mask, allowed->Header.AceFlags});
            LocalFree(text);
        }
    }
    LocalFree(descriptor);
    return entries;
}

std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256];
    DWORD size = sizeof buffer;
    GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

const std::wstring kSystem = L"S-1-5-18";
const std::wstring kAdministrators = L"S-1-5-32-544";

// Rights that change a folder's names or who may: adding, removing, attributes, the access list,
// the owner.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                        FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Nobody but SYSTEM, the Administrators and `also` may change the folder, and the list gives
// them that to what is made in it. Wine keeps a file's security as Unix modes and reads back an
// entry for SYSTEM, the owning user and everybody, so the exact list is Windows' alone.
void ExpectClosed(const fs::path& folder, const std::vector<std::wstring>& also) {
    bool isProtected = false;
    const std::vector<Entry> entries = AccessList(folder, isProtected);
    EXPECT_FALSE(entries.empty());
    for (const Entry& entry : entries) {
        const bool trusted = entry.sid == kSystem || entry.sid == kAdministrators ||
                             std::find(also.begin(), also.end(), entry.sid) != also.end();
        EXPECT_TRUE(trusted || (entry.mask & kChangingRights) == 0)
            << fs::path(entry.sid).string() << " may change " << folder.string();
    }
}

// Whether somebody but SYSTEM, the Administrators and this user may change the folder.
bool OpenToOthers(const fs::path& folder) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    LocalFree(descriptor);
    if (dacl == nullptr) {
        return true;
    }
    bool isProtected = false;
    for (const Entry& entry : AccessList(folder, isProtected)) {
        if (entry.sid != kSystem && entry.sid != kAdministrators && entry.sid != CurrentUserSid() &&
            (entry.flags & INHERIT_ONLY_ACE) == 0 && (entry.mask & kChangingRights) != 0) {
            return true;
        }
    }
    return false;
}

std::wstring Owner(const fs::path& folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"";
    }
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(owner, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return sid;
}

TEST(StateFolderWin32, AFolderIsMadeWithAnAccessListOfItsOwn) {
    const fs::path folder = FreshFolder("made");
    const platform::StateFolder made = platform::NamedStateFolder(folder);
    ASSERT_TRUE(made.path.has_value()) << made.error;
    ExpectClosed(folder, {CurrentUserSid()});
    // What the folder is for: a journal written whole in it, closed to others as the folder is.
    const std::uint8_t bytes[] = {'{', '}'};
    EXPECT_TRUE(platform::WriteWholeFile(folder / "a.journal", bytes, platform::ExistingFile::kKeep)
                    .written);
    ExpectClosed(folder / "a.journal", {CurrentUserSid()});
    // And taken again as it is.
    EXPECT_TRUE(platform::NamedStateFolder(folder).path.has_value());
    fs::remove_all(folder);
}

TEST(StateFolderWin32, TheMachinesFolderIsTheAdministratorsAndSystemsAlone) {
    const platform::StateFolder machine = platform::MachineStateFolder();
    ASSERT_TRUE(machine.path.has_value()) << machine.error;
    EXPECT_EQ(machine.path->filename(), "tcon");
    // Wine gives every file the user that runs it as its owner.
    const std::wstring owner = Owner(*machine.path);
    EXPECT_TRUE(owner == kAdministrators || owner == CurrentUserSid()) << fs::path(owner).string();
    ExpectClosed(*machine.path, {owner == kAdministrators ? L"" : CurrentUserSid()});
}

// Folders that somebody else could have made or written to before us: each refused with the
// folder and whatever it holds left as they are, or, open but empty, given our access list.
TEST(StateFolderWin32, AFolderOthersMayWriteToIsRefusedOrClosedWhenEmpty) {
    struct Case {
        const char* name;
        const wchar_t* sddl;
        bool holdsAFile;
        bool taken;  // closed to others and used
    };
    const std::vector<Case> cases = {
        {"everybody may add files, empty", L"D:P(A;OICI;FA;;;SY)(A;;0x1200a9;;;WD)(A;;0x2;;;WD)",
         false, true},
        {"the users may add folders, as under %ProgramData%",
         L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)", false, true},
        {"everybody may add files, a file in it", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", true,
         false},
        {"no access list at all, a file in it", L"D:NO_ACCESS_CONTROL", true, false},
    };
    int setUp = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = FreshFolder("open");
        ASSERT_TRUE(MakeWith(folder, c.sddl));
        if (!OpenToOthers(folder)) {
            // Wine keeps what its file modes can say: an entry for everybody, not for a group.
            fs::remove_all(folder);
            continue;
        }
        ++setUp;
        if (c.holdsAFile) {
            std::ofstream(folder / "planted.journal") << "{}";
        }
        const platform::StateFolder examined = platform::NamedStateFolder(folder);
        EXPECT_EQ(examined.path.has_value(), c.taken) << examined.error;
        if (c.taken) {
            ExpectClosed(folder, {CurrentUserSid()});
        } else {
            EXPECT_NE(examined.error.find("is not the tools' folder"), std::string::npos)
                << examined.error;
            EXPECT_NE(examined.error.find("holds files that anybody could have put there"),
                      std::string::npos)
                << examined.error;
            // Left as it is: the file, and the list that let it in.
            EXPECT_TRUE(fs::exists(folder / "planted.journal"));
            EXPECT_TRUE(OpenToOthers(folder));
        }
        fs::remove_all(folder);
    }
    EXPECT_GE(setUp, 2) << "an open folder of each outcome could be made";
}

// Another owner: Wine lets a test name one only where its server allows it.
TEST(StateFolderWin32, AFolderSomebodyElseOwnsIsRefused) {
    const fs::path folder = FreshFolder("owned");
    if (!MakeWith(folder, L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)") ||
        Owner(folder) != L"S-1-5-21-1-2-3-1001") {
        fs::remove_all(folder);
        GTEST_SKIP() << "this system does not let us make a folder owned by another user";
    }
    const platform::StateFolder examined = platform::NamedStateFolder(folder);
    EXPECT_FALSE(examined.path.has_value());
    EXPECT_NE(examined.error.find("owned by S-1-5-21-1-2-3-1001"), std::string::npos)
        << examined.error;
    fs::remove_all(folder);
}

TEST(StateFolderWin32, AFileWhereTheFolderGoesIsRefused) {
    const fs::path folder = FreshFolder("file");
    std::ofstream(folder) << "not a folder";
    const platform::StateFolder examined = platform::NamedStateFolder(folder);
    EXPECT_FALSE(examined.path.has_value());
    fs::remove(folder);
}

}  // namespace
