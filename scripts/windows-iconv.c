/* A minimal iconv over Windows' code-page conversion (see windows-iconv.h). Each call
 * converts the whole input: freexl hands over complete strings. */
#include "windows-iconv.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kUtf16Le = 1200, kUtf16Be = 1201 };

typedef struct {
  unsigned from;
  unsigned to;
} Converter;

static int sameName(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) return 0;
  }
  return *a == *b;
}

static unsigned codePage(const char *name) {
  char clean[64];
  size_t n = 0;
  for (; *name && *name != '/' && n + 1 < sizeof clean; ++name) clean[n++] = *name; /* drop //IGNORE etc. */
  clean[n] = 0;
  if (sameName(clean, "UTF-8") || sameName(clean, "UTF8")) return CP_UTF8;
  if (sameName(clean, "UTF-16LE") || sameName(clean, "UCS-2LE") || sameName(clean, "UTF-16")) return kUtf16Le;
  if (sameName(clean, "UTF-16BE") || sameName(clean, "UCS-2BE")) return kUtf16Be;
  if (sameName(clean, "GBK") || sameName(clean, "GB2312") || sameName(clean, "CP936")) return 936;
  if (sameName(clean, "ASCII") || sameName(clean, "US-ASCII")) return 20127;
  if (sameName(clean, "MACINTOSH") || sameName(clean, "MAC")) return 10000;
  if (sameName(clean, "LATIN1")) return 28591;
  if (strncmp(clean, "ISO-8859-", 9) == 0 || strncmp(clean, "ISO_8859-", 9) == 0) return 28590 + (unsigned)atoi(clean + 9);
  if (toupper((unsigned char)clean[0]) == 'C' && toupper((unsigned char)clean[1]) == 'P') return (unsigned)atoi(clean + 2);
  if (strncmp(clean, "WINDOWS-", 8) == 0) return (unsigned)atoi(clean + 8);
  return 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode) {
  unsigned to = codePage(tocode), from = codePage(fromcode);
  if (to == 0 || from == 0) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  Converter *c = (Converter *)malloc(sizeof *c);
  if (!c) {
    errno = ENOMEM;
    return (iconv_t)-1;
  }
  c->from = from;
  c->to = to;
  return c;
}

int iconv_close(iconv_t cd) {
  free(cd);
  return 0;
}

static void swapBytes(char *p, size_t n) {
  for (size_t i = 0; i + 1 < n; i += 2) {
    char t = p[i];
    p[i] = p[i + 1];
    p[i + 1] = t;
  }
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
  const Converter *c = (const Converter *)cd;
  if (!inbuf || !*inbuf || !inbytesleft || *inbytesleft == 0) return 0; /* reset: no shift state */
  if (*inbytesleft > 0x3fffffff) {
    errno = EINVAL;
    return (size_t)-1;
  }
  int inLen = (int)*inbytesleft;
  wchar_t *wide;
  int wideLen;
  if (c->from == kUtf16Le || c->from == kUtf16Be) {
    if (inLen % 2) {
      errno = EINVAL;
      return (size_t)-1;
    }
    wideLen = inLen / 2;
    wide = (wchar_t *)malloc((size_t)wideLen * sizeof(wchar_t) + 2);
    if (!wide) {
      errno = ENOMEM;
      return (size_t)-1;
    }
    memcpy(wide, *inbuf, (size_t)inLen);
    if (c->from == kUtf16Be) swapBytes((char *)wide, (size_t)inLen);
  } else {
    /* Invalid input is an error, as with glibc's iconv, not a replacement character. */
    wideLen = MultiByteToWideChar(c->from, MB_ERR_INVALID_CHARS, *inbuf, inLen, NULL, 0);
    if (wideLen <= 0) {
      errno = EILSEQ;
      return (size_t)-1;
    }
    wide = (wchar_t *)malloc((size_t)wideLen * sizeof(wchar_t));
    if (!wide) {
      errno = ENOMEM;
      return (size_t)-1;
    }
    MultiByteToWideChar(c->from, MB_ERR_INVALID_CHARS, *inbuf, inLen, wide, wideLen);
  }
  size_t need;
  if (c->to == kUtf16Le || c->to == kUtf16Be) {
    need = (size_t)wideLen * 2;
    if (need > *outbytesleft) {
      free(wide);
      errno = E2BIG;
      return (size_t)-1;
    }
    memcpy(*outbuf, wide, need);
    if (c->to == kUtf16Be) swapBytes(*outbuf, need);
  } else {
    /* A character without a form in the target code page is an error, as with glibc. */
    BOOL lossy = FALSE;
    DWORD flags = c->to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    int outLen = WideCharToMultiByte(c->to, flags, wide, wideLen, NULL, 0, NULL, c->to == CP_UTF8 ? NULL : &lossy);
    if (outLen <= 0 || lossy) {
      free(wide);
      errno = EILSEQ;
      return (size_t)-1;
    }
    need = (size_t)outLen;
    if (need > *outbytesleft) {
      free(wide);
      errno = E2BIG;
      return (size_t)-1;
    }
    WideCharToMultiByte(c->to, flags, wide, wideLen, *outbuf, outLen, NULL, NULL);
  }
  free(wide);
  *inbuf += *inbytesleft;
  *inbytesleft = 0;
  *outbuf += need;
  *outbytesleft -= need;
  return 0;
}

const char *locale_charset(void) {
  static char name[16];
  snprintf(name, sizeof name, "CP%u", GetACP());
  return name;
}
