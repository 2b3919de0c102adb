// printf-style formatting for the pre-OS builds, which bring their own C
// functions. Plain C-style code: it also builds freestanding for 16-bit
// real mode, so it uses no library and no 64-bit division.
#ifndef VUDARIDO_RT_FORMAT_H
#define VUDARIDO_RT_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

/* Receives the formatted text piece by piece (Length bytes, not terminated). */
typedef void (*RtSink_F)(void *pContext, const char *pText, size_t Length);

/* Formats as printf does into Sink. Conversions d i u x X o c s p and %%;
   flags - 0 + space #; width and precision as numbers or *; lengths hh h l
   ll z. Returns the number of characters produced, or -1 at a conversion it
   does not know (what came before it was delivered). */
int RtFormat(RtSink_F Sink, void *pContext, const char *Format, va_list Args);

/* vsnprintf and snprintf: at most Size - 1 characters and a terminating 0
   into pBuffer (nothing when Size is 0); returns the length the whole text
   would have, or -1 as RtFormat. */
int RtVsnprintf(char *pBuffer, size_t Size, const char *Format, va_list Args);
int RtSnprintf(char *pBuffer, size_t Size, const char *Format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif
