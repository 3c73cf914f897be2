// Names as Windows takes them: UTF-16, converted from and to the UTF-8 bytes
// the rest of the program works with.
#ifndef SPECROW_PLATFORM_UTF16_WINDOWS_H
#define SPECROW_PLATFORM_UTF16_WINDOWS_H

#include <string>
#include <string_view>

// False for bytes that are not UTF-8; `out` is then unspecified.
bool utf8_to_utf16(std::string_view text, std::wstring& out);

// A lone surrogate, which no UTF-8 can hold, becomes U+FFFD.
std::string utf16_to_utf8(std::wstring_view text);

#endif
