// The one place that turns failure records into words, on standard error.
#ifndef VUDARIDO_REASONS_H
#define VUDARIDO_REASONS_H

#include "types.h"

/* "vudarido: " + the formatted text + newline, on standard error. */
void ReportReason(const char *Format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* One line on the latest failed FRU request, from FRU_LastFailure and
   KCS_LastFailure: "Read FRU Data at offset 0x0040 (64 bytes): <why>". */
void ReportRequestFailure(void);

/* The IPMI meaning of a completion code ("invalid data field in request"). */
const char *CompletionCodeMeaning(BYTE Code, BYTE Cmd);

/* The OS's words for an errno value. */
const char *SystemErrorText(int Errno);

#endif
