// Ctrl-C in the console while specrow.exe writes a large CSV: the run must end
// with STATUS_CONTROL_C_EXIT and leave the CSV empty, never partial.
//
// usage: console_interrupt_windows SPECROW.EXE
//
// It makes a console of its own (so that the event reaches specrow.exe and
// nothing else of the test run), writes a spectrum of 64 MiB of data into a
// temporary folder, starts specrow.exe on it, and sends Ctrl-C once the CSV
// has begun. Exits 0 when the CSV was emptied, 1 when it was not, 77 (a skip)
// where the system gives no console or cannot send the event.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int skipped = 77;
constexpr int points = 2048;
constexpr int records = 4096;

BOOL WINAPI ignore_event(DWORD) { return TRUE; }

std::wstring widen(const char* text)
{
    std::wstring wide;
    for (; *text != '\0'; ++text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

// A path as the build names it: under wine the build's own paths are those of
// the host, which wine's drive Z: holds.
std::wstring windows_path(const char* path)
{
    std::wstring wide = widen(path);
    if (!wide.empty() && wide[0] == L'/')
        wide = L"Z:" + wide;
    for (wchar_t& ch : wide)
        if (ch == L'/')
            ch = L'\\';
    return wide;
}

bool write_spectrum(const std::wstring& folder)
{
    std::ofstream description(std::filesystem::path(folder + L"\\big.DSC"), std::ios::binary);
    description << "XPTS\t" << points << "\nYPTS\t" << records << "\nXMIN\t0\nXWID\t1\n";
    std::vector<double> record(points);
    for (int k = 0; k < points; ++k)
        record[k] = k * 1.0625 - 700;
    std::ofstream data(std::filesystem::path(folder + L"\\big.DTA"), std::ios::binary);
    for (int r = 0; r < records; ++r)
        data.write(reinterpret_cast<const char*>(record.data()), points * sizeof(double));
    return description.good() && data.good();
}

long long size_of(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: console_interrupt_windows SPECROW.EXE\n");
        return 2;
    }
    FreeConsole();
    if (!AllocConsole()) {
        std::printf("skipped: no console (error %lu)\n", GetLastError());
        return skipped;
    }
    SetConsoleCtrlHandler(ignore_event, TRUE);  // the event is for specrow.exe

    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring folder =
        std::wstring(temporary) + L"specrow-interrupt-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!write_spectrum(folder)) {
        std::printf("cannot write the spectrum\n");
        return 1;
    }
    const std::wstring csv = folder + L"\\big.csv";
    const std::wstring program = windows_path(argv[1]);
    int status = 1;
    // The run may now and then end before the event arrives; then it is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeleteFileW(csv.c_str());
        std::wstring line = L"specrow big.DSC";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &startup, &process)) {
            std::printf("cannot start specrow (error %lu)\n", GetLastError());
            break;
        }
        for (int wait = 0; wait < 60000 && size_of(csv) <= 0; ++wait)
            Sleep(1);
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            std::printf("skipped: the event cannot be sent (error %lu)\n", GetLastError());
            TerminateProcess(process.hProcess, 1);
            status = skipped;
            break;
        }
        WaitForSingleObject(process.hProcess, 120000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        const long long left = size_of(csv);
        if (code == 0) {
            std::printf("attempt %d: the run ended before the event\n", attempt + 1);
            continue;
        }
        if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT) && left == 0) {
            std::printf("ok: exit status 0x%lx, big.csv empty\n", code);
            status = 0;
        } else {
            std::printf("FAIL: exit status 0x%lx, big.csv holds %lld bytes\n", code, left);
        }
        break;
    }
    DeleteFileW(csv.c_str());
    DeleteFileW((folder + L"\\big.DSC").c_str());
    DeleteFileW((folder + L"\\big.DTA").c_str());
    RemoveDirectoryW(folder.c_str());
    return status;
}
