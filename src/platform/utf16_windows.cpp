#include "platform/utf16_windows.h"

#include <windows.h>

bool utf8_to_utf16(std::string_view text, std::wstring& out)
{
    out.clear();
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    out.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(),
                               length) == length;
}

std::string utf16_to_utf8(std::wstring_view text)
{
    std::string out;
    if (text.empty())
        return out;
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr,
                                           nullptr);
    if (length <= 0)
        return out;
    out.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}
