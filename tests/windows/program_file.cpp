/*
 * Reads a built program file by two routes: a module handle for its resources and export table,
 * and the path itself for the version functions. The constructor either gets a module or throws,
 * so the methods use module_ without testing it. What they return is copied into standard
 * containers and outlives the mapping that the destructor releases. The free functions at the end
 * find files for the tests and read them whole.
 */
#include <windows.h>

#include "tests/windows/program_file.h"

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Call it straight after the failed Windows call, since a later one may overwrite the thread's
// last error code.
std::runtime_error LastError(const std::string& what) {
    return std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

// The resource functions take a number only through MAKEINTRESOURCE; "#n" is ours.
const wchar_t* ResourceType(const wchar_t* type) {
    // L"#16" becomes the number 16 packed into a pointer, while a plain name such as L"REWORK"
    // passes through untouched.
    if (type[0] == L'#') {
        return MAKEINTRESOURCEW(std::wcstoul(type + 1, nullptr, 10));
    }
    return type;
}

// The caller's vector travels as an integer in the last parameter, so the cast must name the
// vector type that Languages passes. Returning TRUE keeps the enumeration going.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<std::uint16_t>*>(found)->push_back(language);
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    // A numbered name is not a string but an integer in a pointer and must not be dereferenced.
    // Number 1 becomes L"#1", the same form that ResourceType reads for types.
    reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                             : std::wstring(name));
    return TRUE;
}

// Each DWORD packs two parts, the more significant first: 0x00010000 and 0x00000001 give 1, 0, 0,
// 1.
std::array<std::uint16_t, 4> VersionParts(DWORD high, DWORD low) {
    return {HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
}

std::wstring Widen(const std::string& text) {
    // The first call has no output buffer and only measures. As the text's length is passed
    // explicitly, the count includes no terminator and the string gets its exact size.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

}  // namespace

// path_ must stay declared before module_ in the class, because members are initialised in that
// order and the load reads path_.
ProgramFile::ProgramFile(std::wstring path)
    : path_(std::move(path)),
      module_(LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    // A throw here means the destructor does not run, so FreeLibrary is not handed a null module.
    if (module_ == nullptr) {
        throw LastError("cannot open the program file");
    }
}

ProgramFile::~ProgramFile() {
    FreeLibrary(static_cast<HMODULE>(module_));
}

std::vector<std::uint16_t> ProgramFile::Languages(const wchar_t* type, int id) const {
    std::vector<std::uint16_t> languages;
    // The result is ignored on purpose: when the resource is missing, the callback does not run
    // and the list stays empty.
    EnumResourceLanguagesW(static_cast<HMODULE>(module_), ResourceType(type), MAKEINTRESOURCEW(id),
                           AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

std::vector<std::wstring> ProgramFile::Names(const wchar_t* type) const {
    std::vector<std::wstring> names;
    EnumResourceNamesW(static_cast<HMODULE>(module_), ResourceType(type), AddName,
                       reinterpret_cast<LONG_PTR>(&names));
    return names;
}

std::optional<std::vector<std::uint8_t>> ProgramFile::Bytes(const wchar_t* type, int id,
                                                            std::uint16_t language) const {
    const auto module = static_cast<HMODULE>(module_);
    HRSRC resource = FindResourceExW(module, ResourceType(type), MAKEINTRESOURCEW(id), language);
    // Each step runs only if the one before it succeeded, so a failure anywhere ends as nullopt.
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    // LockResource points into the mapped module, hence the copy.
    return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module, resource));
}

ExportTable ProgramFile::Exports() const {
    const auto handle = reinterpret_cast<ULONG_PTR>(module_);
    // Opened as an image resource, the file lies in memory as its sections would be loaded, so
    // relative addresses need no translation to file offsets.
    if ((handle & 2) == 0) {
        // Windows tags the low bits of a data-file handle, and bit 1 marks an image mapping.
        // Without it, the relative addresses below would lead to the wrong bytes.
        throw std::runtime_error("the program file is not mapped as an image");
    }
    // Clears both tag bits to get the address of the file's first byte: a handle ending in 2 gives
    // a base ending in 0.
    const auto* base = reinterpret_cast<const std::uint8_t*>(handle & ~ULONG_PTR{3});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // The order matters: nt is read only once the DOS signature has matched, because || stops at
    // the first mismatch.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        throw std::runtime_error("not a 64-bit program file");
    }
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means no export directory, reported as no functions and no names.
    if (directory.VirtualAddress == 0) {
        return {0, {}};
    }
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Counts the slots of the address table, so a function exported by number alone raises the
    // count without adding a name.
    ExportTable table{exports->NumberOfFunctions, {}};
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        table.names.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    }
    return table;
}

std::vector<std::uint8_t> ProgramFile::VersionBlock() const {
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), nullptr);
    std::vector<std::uint8_t> block(size);
    if (size == 0 || !GetFileVersionInfoW(path_.c_str(), 0, size, block.data())) {
        throw LastError("the program file carries no version");
    }
    return block;
}

VersionInfo ProgramFile::Version() const {
    std::vector<std::uint8_t> block = VersionBlock();
    void* value = nullptr;
    UINT length = 0;
    // The root query yields the fixed part. The pointer it returns leads into block, which must
    // therefore outlive fixed.
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        throw std::runtime_error("the version has no fixed part");
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    VersionInfo info{VersionParts(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
                     VersionParts(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
                     {}};
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
        const auto* words = static_cast<const WORD*>(value);
        // The length is in bytes: 4 bytes are 2 words, so one pair is read at i = 0. Testing i + 1
        // keeps a stray odd word from being read as half a pair.
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
            info.translations.emplace_back(words[i], words[i + 1]);
        }
    }
    return info;
}

std::optional<std::wstring> ProgramFile::VersionString(const std::wstring& block,
                                                       const std::wstring& name) const {
    std::vector<std::uint8_t> data = VersionBlock();
    const std::wstring query = L"\\StringFileInfo\\" + block + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    // Only a missing string gives nullopt; a file without any version has already thrown in
    // VersionBlock.
    if (!VerQueryValueW(data.data(), query.c_str(), &value, &length)) {
        return std::nullopt;
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::wstring NativePath(const std::string& buildPath) {
    if (buildPath.empty() || buildPath[0] != '/') {
        return Widen(buildPath);
    }
    using DosFileName = LPWSTR(CDECL*)(LPCSTR);
    // Looked up at run time because only Wine's kernel32 exports it; a direct import would keep
    // this program from starting on Windows.
    const auto toDos = reinterpret_cast<DosFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos == nullptr) {
        throw std::runtime_error("a host path, but this is not Wine: " + buildPath);
    }
    LPWSTR dos = toDos(buildPath.c_str());
    if (dos == nullptr) {
        throw std::runtime_error("Wine cannot reach " + buildPath);
    }
    std::wstring path(dos);
    // Wine allocates the result on the process heap and leaves it to the caller to free, after the
    // copy above.
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

std::wstring BesideThisProgram(const std::wstring& fileName) {
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    // A return equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and so on. A path that fits returns less, as its terminator is not counted.
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) ==
           self.size()) {
        self.resize(self.size() * 2);
    }
    self.resize(length);
    return (std::filesystem::path(self).parent_path() / fileName).wstring();
}

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path) {
    // Without binary mode, Windows would turn CR LF into LF and stop at a 0x1A byte.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + std::filesystem::path(path).string());
    }
    return {std::istreambuf_iterator<char>(in), {}};
}
