// Code-page conversion by the Windows kernel. Invalid input and characters
// that the target code page lacks fail the conversion instead of turning into
// replacement, default or best-fit characters.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

namespace Corvalune::Platform {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on Windows");

// Code pages that take no conversion flags at all.
bool takesNoFlags(std::uint32_t codePage) {
  return codePage == 42 || (codePage >= 50220 && codePage <= 50229) ||
         (codePage >= 57002 && codePage <= 57011) || codePage == CP_UTF7;
}

// Code pages that report invalid wide input by WC_ERR_INVALID_CHARS and take
// no default-character arguments.
bool reportsInvalidWide(std::uint32_t codePage) { return codePage == CP_UTF8 || codePage == 54936; }

}  // namespace

std::uint32_t ansiCodePage() { return GetACP(); }

int multiByteToWide(std::uint32_t codePage, const char* source, int sourceLength,
                    char16_t* destination, int destinationSize) {
  const DWORD flags = takesNoFlags(codePage) ? 0 : MB_ERR_INVALID_CHARS;
  return MultiByteToWideChar(codePage, flags, source, sourceLength,
                             reinterpret_cast<wchar_t*>(destination), destinationSize);
}

int wideToMultiByte(std::uint32_t codePage, const char16_t* source, int sourceLength,
                    char* destination, int destinationSize) {
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(source);
  if (takesNoFlags(codePage))
    return WideCharToMultiByte(codePage, 0, wide, sourceLength, destination, destinationSize,
                               nullptr, nullptr);
  if (reportsInvalidWide(codePage))
    return WideCharToMultiByte(codePage, WC_ERR_INVALID_CHARS, wide, sourceLength, destination,
                               destinationSize, nullptr, nullptr);
  BOOL usedDefault = FALSE;
  const int written = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, sourceLength,
                                          destination, destinationSize, nullptr, &usedDefault);
  return usedDefault ? 0 : written;
}

}  // namespace Corvalune::Platform
