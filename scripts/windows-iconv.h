/* A minimal iconv for the Windows cross build of freexl: conversions between the
 * code pages Windows knows (CPnnnn, UTF-8, UTF-16LE/BE and common aliases) via
 * MultiByteToWideChar / WideCharToMultiByte, and libcharset's locale_charset.
 * Descriptors are independent; thread-safe. */
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
/* The ANSI code page's name, "CPnnnn" (what libcharset's locale_charset gives). */
const char *locale_charset(void);
#ifdef __cplusplus
}
#endif
