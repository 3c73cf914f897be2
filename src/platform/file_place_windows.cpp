#include "platform/file_place.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/utf16_windows.h"

namespace {

// The C runtime's stat fills st_ino with 0 and st_dev with the drive, which
// makes every file of a drive the same; the volume serial number and the file
// index tell files apart, and hard links to one file alike.
file_place of_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return {};
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
            {},
            true};
}

// The file `name` leads to through any links. No access is asked: only its
// attributes are read, so a file another program has open, one this user may
// not read and a folder (backup semantics) are found all the same. On failure
// GetLastError tells why.
file_place of_existing(const std::wstring& name)
{
    const HANDLE handle = CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const file_place place = of_handle(handle);
    CloseHandle(handle);
    return place;
}

// A file that does not exist yet: the folder it would be created in, and its
// name there in upper case, since Windows finds a name in any case (NTFS
// compares names by their upper case).
file_place of_new(const std::wstring& name)
{
    const std::size_t separator = name.find_last_of(L"\\/:");
    std::wstring folder = L".";
    if (separator != std::wstring::npos) {
        // "C:name" is in the drive's current folder, "\name" and "C:\name" in a root.
        const bool root = name[separator] == L':' || separator == 0 ||
                          (separator == 2 && name[1] == L':');
        folder = name.substr(0, root ? separator + 1 : separator);
    }
    file_place place = of_existing(folder);
    if (!place.known)
        return {};
    const std::wstring leaf = name.substr(separator == std::wstring::npos ? 0 : separator + 1);
    std::wstring upper(leaf.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, leaf.data(),
                                     static_cast<int>(leaf.size()), upper.data(),
                                     static_cast<int>(upper.size()), nullptr, nullptr, 0);
    place.name = utf16_to_utf8(length == static_cast<int>(leaf.size()) ? upper : leaf);
    return place;
}

}  // namespace

file_place place_of_path(const std::string& path)
{
    const int saved_errno = errno;
    std::wstring name;
    file_place place;
    if (!path.empty() && utf8_to_utf16(path, name)) {
        place = of_existing(name);
        if (!place.known && GetLastError() == ERROR_FILE_NOT_FOUND)
            place = of_new(name);
    }
    errno = saved_errno;
    return place;
}

file_place place_of_stream(std::FILE* stream)
{
    const int saved_errno = errno;
    const file_place place = of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    errno = saved_errno;
    return place;
}

bool file_missing(const std::string& path, long long& size)
{
    const int saved_errno = errno;
    size = 0;
    std::wstring name;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    bool missing = false;
    if (!utf8_to_utf16(path, name)) {
        missing = false;
    } else if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD error = GetLastError();
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    } else if (!(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        size = static_cast<long long>((std::uint64_t{attributes.nFileSizeHigh} << 32) |
                                      attributes.nFileSizeLow);
    }
    errno = saved_errno;
    return missing;
}
