// The kinds of failure, for scripts (the --json document's run.reasons),
// apart from their words so that the layers below the reports can name a
// kind without the reasons' functions.
#ifndef VUDARIDO_REASON_KINDS_H
#define VUDARIDO_REASON_KINDS_H

#include "builds.h"
#include "types.h"

/* What kind of failure a reason tells, for scripts: the "kind" of each of
   run.reasons in the --json document ("lan.login.wrong_password"), so that a
   script need not match the words, which may change.

   To add a kind: add its enumerator below (before REASON_KINDS), a
   {kind, "name"} line to m_KindNames in reasons.cpp and a line to the table
   of kinds in docs/fru-json.md, then pass ReasonOf(KIND) (or ReasonWithCode,
   ReasonWithErrno) to ReportFailure; tests/reason_kinds_test.cpp holds the
   enumerators, the names and the document together. A
   name is the part it comes from, a dot, what went wrong ("file.open"); a
   kind, once released, keeps its name. */
enum ReasonKind_E {
  REASON_USAGE = 0,          /* the command line (no document follows) */
  REASON_FILE_OPEN,          /* a file cannot be opened; errno */
  REASON_FILE_NOT_REGULAR,   /* a directory, FIFO or device where a regular file must be */
  REASON_FILE_READ,          /* a file cannot be read whole or measured; errno when known */
  REASON_FILE_EMPTY,         /* the image file is empty */
  REASON_FILE_SAVE,          /* the backup (-o) cannot be stored; errno when known */
  REASON_FILE_STORE,         /* the --file area cannot be stored, or changed meanwhile */
  REASON_SIM_FILE,           /* the --sim file cannot be used; errno when known */
  REASON_LOCK_BUSY,          /* another run holds the interface or file */
  REASON_LOCK_UNSAFE,        /* the lock file or its directory is refused */
  REASON_LOCK_FAILED,        /* the lock cannot be taken; errno */
  REASON_IMAGE_TOO_LARGE,    /* the image is larger than the FRU area */
  REASON_IMAGE_CHECK,        /* the image fails the format check */
  REASON_EDIT,               /* a --set is refused */
  REASON_DESCRIPTION,        /* a description (--apply, --from) or --repair is refused */
  REASON_BMC_COMPLETION,     /* the BMC answered a completion code; code */
  REASON_BMC_WRITE_SIZE,     /* the BMC refused a write for its size; code */
  REASON_BMC_ANSWER,         /* an answer that is short, miscounted or empty */
  REASON_VERIFY_MISMATCH,    /* the area read back differs from what was written */
  REASON_READ_UNSTABLE,      /* two reads of the area differ */
  REASON_AREA_CHANGED,       /* another run changed the pieces an edit replaces: nothing written */
  REASON_INTERRUPTED,        /* a signal stopped the run; signal */
  REASON_TIME_LIMIT,         /* the run's time limit (--timeout) passed */
  REASON_KCS_PORTS,          /* the KCS ports are refused (a driver, the OS); errno when known */
  REASON_KCS_TIMEOUT,        /* a KCS wait ran out */
  REASON_KCS_ERROR,          /* the KCS interface went into its error state, or no BMC */
  REASON_KERNEL_DEVICE,      /* the kernel's IPMI device failed; errno when known */
  REASON_LAN_PASSWORD,       /* no password, or the password or key file cannot be read */
  REASON_LAN_SETTINGS,       /* a login setting the session cannot take */
  REASON_LAN_UNSAFE_SUITE,   /* a cipher suite without integrity protection asked for */
  REASON_LAN_ADDRESS,        /* the BMC's name does not resolve */
  REASON_LAN_SOCKET,         /* the network socket failed; errno */
  REASON_LAN_NO_ANSWER,      /* nothing answered within the bound; errno when the host said why */
  REASON_LAN_NO_RMCPP,       /* the BMC offers no IPMI 2.0 sessions */
  REASON_LAN_SUITE_REFUSED,  /* the BMC refused the cipher suite; code: the RMCP+ status */
  REASON_LAN_UNKNOWN_USER,   /* the BMC knows no such user */
  REASON_LAN_WRONG_PASSWORD, /* the BMC refused the password (or another BMC answered) */
  REASON_LAN_WRONG_KEY,      /* the BMC's session key does not match the BMC key given */
  REASON_LAN_PRIVILEGE,      /* the account lacks the privilege; code */
  REASON_LAN_BUSY,           /* the BMC has no room for a session; code */
  REASON_LAN_REFUSED,        /* any other refusal of the login; code */
  REASON_LAN_SESSION_LOST,   /* the session went silent after it opened */
  REASON_SDR,                /* the SDR repository cannot be read to its end (--list, --all) */
  REASON_IPMB_SEND_REFUSED,  /* the BMC refused to bridge the request (Send Message); code */
  REASON_IPMB_NO_ANSWER,     /* the controller behind the BMC did not answer in time */
  REASON_IPMB_FAILED,        /* a bridged request that fails otherwise (too long, no target) */
  REASON_OUT_OF_MEMORY,      /* out of memory */
  REASON_STDOUT,             /* standard output cannot be written; errno when known */
  REASON_OTHER,              /* none of the above */
  REASON_KINDS
};

/* What a reason carries beside its words: its kind and, where there is one,
   the completion code, the errno or the signal's number, packed in one word
   (kind << 24 | detail << 16 | value) so that it travels in a register. */
enum { REASON_DETAIL_NONE = 0, REASON_DETAIL_CODE, REASON_DETAIL_ERRNO, REASON_DETAIL_SIGNAL };
typedef DWORD ReasonTag_T;

static inline BYTE ReasonTagKind(ReasonTag_T Tag) { return (BYTE)(Tag >> 24); }
static inline BYTE ReasonTagDetail(ReasonTag_T Tag) { return (BYTE)(Tag >> 16); }
static inline INT16 ReasonTagValue(ReasonTag_T Tag) { return (INT16)(WORD)Tag; }

/* A build without --json keeps no record (the DOS build, whose code must fit
   one 64 KB segment): its tags are all 0, and their arguments are not even
   evaluated. */
#if BUILD_HAS(BUILDS_WITH_JSON)
static inline ReasonTag_T ReasonTag(BYTE Kind, BYTE Detail, int Value) {
  return ((DWORD)Kind << 24) | ((DWORD)Detail << 16) | (WORD)Value;
}
static inline ReasonTag_T ReasonOf(BYTE Kind) { return ReasonTag(Kind, REASON_DETAIL_NONE, 0); }
static inline ReasonTag_T ReasonWithCode(BYTE Kind, BYTE Code) {
  return ReasonTag(Kind, REASON_DETAIL_CODE, Code);
}
/* Errno 0 gives no errno. */
static inline ReasonTag_T ReasonWithErrno(BYTE Kind, int Errno) {
  return ReasonTag(Kind, Errno != 0 ? REASON_DETAIL_ERRNO : REASON_DETAIL_NONE, Errno);
}
/* REASON_INTERRUPTED with the signal's number. */
static inline ReasonTag_T ReasonSignal(int Signal) {
  return ReasonTag(REASON_INTERRUPTED, REASON_DETAIL_SIGNAL, Signal);
}
#else
#define ReasonOf(Kind) ((ReasonTag_T)0)
#define ReasonWithCode(Kind, Code) ((ReasonTag_T)0)
#define ReasonWithErrno(Kind, Errno) ((ReasonTag_T)0)
#define ReasonSignal(Signal) ((ReasonTag_T)0)
#endif
/* The kind's name ("file.open"); null for a kind without one (not in a
   build without --json). */
const char *ReasonKindName(BYTE Kind);

#endif
