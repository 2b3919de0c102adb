// The "%x" conversion of scanf for the pre-OS builds (C-style, no library).
#ifndef VUDARIDO_RT_SCAN_H
#define VUDARIDO_RT_SCAN_H

#include <stdarg.h>

/* What "%lx" does with Text: white space skipped, an optional sign, an
   optional 0x or 0X, then hexadecimal digits up to the first other character.
   A value too large for unsigned long becomes the largest one, and a '-'
   negates it in unsigned arithmetic, as strtoul does. Returns 1 with *pValue
   set and *pEnd (may be null) past the digits when a digit was found; 0 when
   none was (*pValue untouched); -1 when Text holds nothing but white space. */
int RtScanHex(const char *Text, unsigned long *pValue, const char **pEnd);

/* sscanf for the conversions the tool uses: %x, %lx and %hx (also spelled
   %X), white space in Format matching any run of white space, other
   characters matching themselves. Returns the number of values stored, or -1
   when the input ended before the first conversion. */
int RtVsscanf(const char *Text, const char *Format, va_list Args);

#endif
