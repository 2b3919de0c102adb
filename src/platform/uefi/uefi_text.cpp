// UTF-8 and UTF-16, and firmware status codes in the words of errno.
#include <errno.h>

#include "uefi.h"

// Several status codes share one errno value, so the result cannot be turned back into a status,
// and a status without a case of its own comes out as EIO.
int UefiErrno(EFI_STATUS Status) {
  switch (Status) {
  case EFI_SUCCESS:
    return 0;
  case EFI_NOT_FOUND:
    return ENOENT;
  case EFI_ACCESS_DENIED:
  case EFI_SECURITY_VIOLATION:
    return EACCES;
  case EFI_WRITE_PROTECTED:
    return EROFS;
  case EFI_VOLUME_FULL:
    return ENOSPC;
  case EFI_OUT_OF_RESOURCES:
    return ENOMEM;
  case EFI_INVALID_PARAMETER:
  case EFI_BAD_BUFFER_SIZE:
    return EINVAL;
  case EFI_BUFFER_TOO_SMALL:
    return ENAMETOOLONG;
  case EFI_UNSUPPORTED:
    return ENOSYS;
  default:
    return EIO; /* device error, corrupted volume, no medium, ... */
  }
}

// Returns the units stored before the terminator, or -1 when text and terminator do not fit; after
// -1, pWide may be left without a terminator.
int UefiToWide(const char *Text, CHAR16 *pWide, size_t Capacity, int Path) {
  const unsigned char *p = (const unsigned char *)Text;
  size_t n = 0;
  while (*p != 0) {
    unsigned long c = *p++;
    int More = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      More = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      More = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      More = 1;
    } else if (c >= 0x80) {
      c = '?'; /* a stray continuation byte */
    }
    // E2 82 AC starts as c = 2, becomes 0x82 and ends as 0x20AC. The terminating zero is no
    // continuation byte, so a cut sequence stops here with More above 0.
    for (; More > 0 && (*p & 0xC0) == 0x80; More--)
      c = (c << 6) | (*p++ & 0x3F);
    if (More > 0 || c > 0xFFFF)
      c = '?'; /* cut short, or outside what UCS-2 holds */
    if (Path && c == '/')
      c = '\\';
    // One unit stays free for the terminator.
    if (n + 1 >= Capacity)
      return -1;
    pWide[n++] = (CHAR16)c;
  }
  // Reached with Capacity 0 only when Text is empty.
  if (Capacity == 0)
    return -1;
  pWide[n] = 0;
  return (int)n;
}

void UefiFromWide(const CHAR16 *Wide, char *pText, size_t Capacity) {
  size_t n = 0;
  if (Capacity == 0)
    return;
  for (; *Wide != 0; Wide++) {
    unsigned c = *Wide;
    unsigned char Bytes[3];
    size_t Length, i;
    if (c < 0x80) {
      Bytes[0] = (unsigned char)c;
      Length = 1;
    } else if (c < 0x800) {
      Bytes[0] = (unsigned char)(0xC0 | (c >> 6));
      Bytes[1] = (unsigned char)(0x80 | (c & 0x3F));
      Length = 2;
    } else {
      Bytes[0] = (unsigned char)(0xE0 | (c >> 12));
      Bytes[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      Bytes[2] = (unsigned char)(0x80 | (c & 0x3F));
      Length = 3;
    }
    // A character goes in whole or not at all, and a byte is left for the terminator.
    if (n + Length >= Capacity)
      break;
    for (i = 0; i < Length; i++)
      pText[n++] = (char)Bytes[i];
  }
  pText[n] = 0;
}
