/* Forced into freexl's and libxlsxwriter's Windows builds (their MinGW builds open files
 * with a narrow, ANSI-code-page name): fopen takes a UTF-8 file name and opens it by its
 * wide (UTF-16) path, so files in folders with Chinese names open. Thread-safe. */
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static FILE *shelfwatchFopenUtf8(const char *name, const char *mode) {
  wchar_t wmode[8];
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, NULL, 0);
  if (n <= 0 || MultiByteToWideChar(CP_UTF8, 0, mode, -1, wmode, 8) <= 0) return fopen(name, mode);
  wchar_t *wide = (wchar_t *)malloc((size_t)n * sizeof(wchar_t));
  if (!wide) return NULL;
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, n);
  FILE *f = _wfopen(wide, wmode);
  free(wide);
  return f;
}
#define fopen shelfwatchFopenUtf8
#define fopen64 shelfwatchFopenUtf8
