/*
 * Compares the codeset name of the current locale, so setlocale must have run first.
 */
#include "platform/Locale.h"

#include <cstring>

#include <langinfo.h>

namespace kwikup {

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace kwikup
