#include "reasons.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "FRU.h"
#include "FRUFILE.h"
#include "KCS.h"
#include "area_write.h"
#include "fru_edit.h"
#include "fru_fields.h"
#include "fru_image_check.h"
#include "platform/backend.h"
#include "platform/file_open.h"
#include "platform/linux_ipmi_dev.h"
#include "platform/signals.h"
#include "switch_values.h"

/* Reasons are built with snprintf into buffers of this size: a path of up to
   255 characters and the words around it, or two parts of a reason. */
enum { REASON_TEXT = 1024, REASON_PART = 384 };
/* The words of a failed store: a path of up to PATH_MAX and the words. */
enum { FILE_WORDS_TEXT = FILE_PLACE_SIZE + REASON_TEXT };
static char m_FileWords[FILE_WORDS_TEXT];

/* The text of one reason, as formatted; a path of up to PATH_MAX and words. */
static char m_ReasonText[8192];

void PutEscaped(const char *Text, FILE *Stream) {
  const unsigned char *p;
  for (p = (const unsigned char *)Text; *p != 0; p++) {
    if (*p == '\\')
      fputs("\\\\", Stream);
    else if (*p == '\n')
      fputs("\\n", Stream);
    else if (*p == '\t')
      fputs("\\t", Stream);
    else if (*p == '\r')
      fputs("\\r", Stream);
    else if (*p < 0x20 || *p == 0x7F)
      fprintf(Stream, "\\x%02X", (unsigned)*p);
    else if (p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F)
      fprintf(Stream, "\\u%04X", (unsigned)*++p); /* a C1 control in UTF-8 */
    else
      fputc(*p, Stream);
  }
}

void ReportReason(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  vsnprintf(m_ReasonText, sizeof m_ReasonText, Format, args);
  va_end(args);
  fflush(stdout);
  fputs("vudarido: ", stderr);
  PutEscaped(m_ReasonText, stderr);
  fputc('\n', stderr);
}

const char *SystemErrorText(int Errno) { return strerror(Errno); }

/* ----------------------------------------------------------------------- */
/* Completion codes (IPMI 2.0, completion codes; FRU inventory commands)   */

typedef struct CodeMeaning_T {
  BYTE Code;
  const char *Meaning;
} CodeMeaning_T;

static const CodeMeaning_T m_GenericCodes[] = {
    {0xC0, "node busy"},
    {0xC1, "invalid command"},
    {0xC2, "command invalid for given LUN"},
    {0xC3, "timeout while processing command"},
    {0xC4, "out of space"},
    {0xC5, "reservation canceled or invalid reservation ID"},
    {0xC6, "request data truncated"},
    {0xC7, "request data length invalid"},
    {0xC8, "request data field length limit exceeded"},
    {0xC9, "parameter out of range"},
    {0xCA, "cannot return number of requested data bytes"},
    {0xCB, "requested sensor, data, or record not present"},
    {0xCC, "invalid data field in request"},
    {0xCD, "command illegal for specified sensor or record type"},
    {0xCE, "command response could not be provided"},
    {0xCF, "cannot execute duplicated request"},
    {0xD0, "SDR repository in update mode"},
    {0xD1, "device in firmware update mode"},
    {0xD2, "BMC initialization or initialization agent in progress"},
    {0xD3, "destination unavailable"},
    {0xD4, "insufficient privilege level"},
    {0xD5, "command not supported in present state"},
    {0xD6, "command sub-function disabled or unavailable"},
    {0xFF, "unspecified error"},
};

const char *CompletionCodeMeaning(BYTE Code, BYTE Cmd) {
  size_t i;
  /* The command-specific codes of the FRU commands. */
  if (Cmd == CMD_WRITE_FRU_DATA && Code == 0x80)
    return "write-protected offset";
  if ((Cmd == CMD_WRITE_FRU_DATA || Cmd == CMD_READ_FRU_DATA) && Code == 0x81)
    return "FRU device busy";
  for (i = 0; i < sizeof(m_GenericCodes) / sizeof(m_GenericCodes[0]); i++)
    if (m_GenericCodes[i].Code == Code)
      return m_GenericCodes[i].Meaning;
  return Code >= 0x01 && Code <= 0x7E ? "OEM completion code" : "command-specific code";
}

/* ----------------------------------------------------------------------- */
/* A failed request                                                        */

static const char *StateName(BYTE Status) {
  switch (Status & KCS_STATE_MASK) {
  case IDLE_STATE:
    return "IDLE";
  case READ_STATE:
    return "READ";
  case WRITE_STATE:
    return "WRITE";
  default:
    return "ERROR";
  }
}

/* What is wrong with the kernel's IPMI device when it cannot be opened. */
static void DeviceOpenFact(const IpmiDevFailure_T *f, char *Text, size_t Size) {
  if (f->Kind == IPMI_DEV_FAIL_NO_DEVICE)
    snprintf(Text, Size, "the kernel's IPMI device is missing (none of %s, %s, %s)",
             IPMI_DEV_PATHS[0], IPMI_DEV_PATHS[1], IPMI_DEV_PATHS[2]);
  else
    snprintf(Text, Size, "the kernel's IPMI device %s cannot be opened (%s)", f->Path,
             SystemErrorText(f->Errno));
}

static BOOL NeedsRoot(int Errno) { return Errno == EACCES || Errno == EPERM; }

/* Why the kernel's IPMI device cannot be used, with what would help. */
static void DeviceOpenWords(const IpmiDevFailure_T *f, char *Text, size_t Size) {
  char Fact[REASON_PART / 2];
  DeviceOpenFact(f, Fact, sizeof Fact);
  if (f->Kind == IPMI_DEV_FAIL_NO_DEVICE)
    snprintf(Text, Size,
             "%s; load the modules ipmi_si and ipmi_devintf (modprobe ipmi_devintf "
             "ipmi_si)",
             Fact);
  else
    snprintf(Text, Size, "%s%s", Fact, NeedsRoot(f->Errno) ? "; run as root" : "");
}

/* Why the platform refused the ports, without advice. */
static void PortRefusalFact(const PortAccessError_T *pAccess, char *Text, size_t Size) {
  switch (pAccess->result) {
  case PORT_ACCESS_DENIED:
    if (pAccess->sysErrno == ENOSYS)
      snprintf(Text, Size,
               "this kernel offers no raw I/O port access (ioperm: %s), as in a container or "
               "sandbox",
               SystemErrorText(pAccess->sysErrno));
    else
      snprintf(Text, Size, "the OS refused access to I/O ports 0x%03X and 0x%03X (%s)",
               (unsigned)KCS_BMC_DATA, (unsigned)KCS_BMC_CMD_STATUS,
               SystemErrorText(pAccess->sysErrno));
    break;
  case PORT_ACCESS_CLAIMED:
    snprintf(Text, Size, "I/O port 0x%03X belongs to the kernel driver '%s' (%s in /proc/ioports)",
             (unsigned)pAccess->port, pAccess->owner, pAccess->region);
    break;
  case PORT_ACCESS_NOT_X86:
    snprintf(Text, Size, "this machine has no x86 I/O port space");
    break;
  default:
    snprintf(Text, Size, "no port back end is selected");
    break;
  }
}

/* What would get the ports. */
static const char *PortAdvice(const PortAccessError_T *pAccess) {
  switch (pAccess->result) {
  case PORT_ACCESS_DENIED:
    return pAccess->sysErrno == ENOSYS
               ? "run on the machine itself, or use --sim FILE"
               : "run as root, and note that kernel lockdown (Secure Boot) forbids raw port access";
  case PORT_ACCESS_CLAIMED:
    return "two drivers on one KCS interface corrupt each other's transfers, so unload it first "
           "(for example: modprobe -r ipmi_si)";
  case PORT_ACCESS_NOT_X86:
    return "use --sim FILE";
  default:
    return NULL;
  }
}

/* A refusal of the ports. When the kernel's IPMI device was tried in their
   place and could not be had either, both facts, and what would get either. */
static void PortAccessWords(const PortAccessError_T *pAccess, char *Text, size_t Size) {
  const IpmiDevFailure_T *pDevice = &IPMI_DEV_LastFailure;
  const char *Advice = PortAdvice(pAccess);
  char Ports[REASON_PART];
  char Device[REASON_PART / 2];
  PortRefusalFact(pAccess, Ports, sizeof Ports);
  if (pDevice->Kind != IPMI_DEV_FAIL_NO_DEVICE && pDevice->Kind != IPMI_DEV_FAIL_OPEN) {
    snprintf(Text, Size, "nothing was sent: %s%s%s", Ports, Advice ? "; " : "",
             Advice ? Advice : "");
    return;
  }
  DeviceOpenFact(pDevice, Device, sizeof Device);
  if (pDevice->Kind == IPMI_DEV_FAIL_OPEN)
    Advice = NeedsRoot(pDevice->Errno) ? "run as root" : "";
  else if (pAccess->result == PORT_ACCESS_CLAIMED)
    Advice = "load ipmi_devintf to go through that driver (modprobe ipmi_devintf), or unload the "
             "driver (modprobe -r ipmi_si): two drivers on one KCS interface corrupt each other's "
             "transfers";
  else
    Advice = "load ipmi_si and ipmi_devintf to go through the kernel's driver (modprobe "
             "ipmi_devintf ipmi_si), or run as root on a kernel without lockdown (Secure Boot) "
             "for raw port access";
  snprintf(Text, Size, "nothing was sent: %s, and %s%s%s", Ports, Device, Advice[0] ? "; " : "",
           Advice);
}

/* Where in the exchange the latest KCS failure happened. */
static void KcsStepWords(const KcsFailure_T *pFailure, char *Text, size_t Size) {
  switch (pFailure->Step) {
  case KCS_STEP_BEFORE_START:
    snprintf(Text, Size, "before the write phase began");
    break;
  case KCS_STEP_AFTER_START:
    snprintf(Text, Size, "in the write phase, after WRITE_START");
    break;
  case KCS_STEP_AFTER_DATA:
    snprintf(Text, Size, "in the write phase, after request byte %lu",
             (unsigned long)pFailure->Index);
    break;
  case KCS_STEP_AFTER_END:
    snprintf(Text, Size, "in the write phase, after WRITE_END");
    break;
  case KCS_STEP_READ_BYTE:
    snprintf(Text, Size, "in the read phase, at answer byte %lu", (unsigned long)pFailure->Index);
    break;
  default:
    snprintf(Text, Size, "in the read phase, at the byte that closes the answer");
    break;
  }
}

/* A failed exchange through the kernel's IPMI device. */
static void DeviceWords(char *Text, size_t Size) {
  const IpmiDevFailure_T *f = &IPMI_DEV_LastFailure;
  char Dropped[96] = "";
  if (f->Dropped != 0)
    snprintf(Dropped, sizeof Dropped, "; %lu message%s that did not answer it %s dropped",
             (unsigned long)f->Dropped, f->Dropped == 1 ? "" : "s",
             f->Dropped == 1 ? "was" : "were");
  switch (f->Kind) {
  case IPMI_DEV_FAIL_NO_DEVICE:
  case IPMI_DEV_FAIL_OPEN: {
    char Why[REASON_PART];
    DeviceOpenWords(f, Why, sizeof Why);
    snprintf(Text, Size, "nothing was sent: %s", Why);
    break;
  }
  case IPMI_DEV_FAIL_SEND:
    snprintf(Text, Size, "%s refused the request (IPMICTL_SEND_COMMAND: %s)", f->Path,
             SystemErrorText(f->Errno));
    break;
  case IPMI_DEV_FAIL_POLL:
    snprintf(Text, Size, "waiting for the answer on %s failed (poll: %s)%s", f->Path,
             SystemErrorText(f->Errno), Dropped);
    break;
  case IPMI_DEV_FAIL_RECEIVE:
    snprintf(Text, Size, "reading the answer from %s failed (IPMICTL_RECEIVE_MSG_TRUNC: %s)%s",
             f->Path, SystemErrorText(f->Errno), Dropped);
    break;
  case IPMI_DEV_FAIL_TIMED_OUT:
    snprintf(Text, Size, "no answer came through %s within %d seconds%s", f->Path,
             (int)IPMI_DEV_WAIT_SECONDS, Dropped);
    break;
  case IPMI_DEV_FAIL_BUFFER_FULL:
    snprintf(Text, Size, "the answer through %s carried more data bytes than this request allows",
             f->Path);
    break;
  case IPMI_DEV_FAIL_SHORT_ANSWER:
    snprintf(Text, Size, "the answer through %s carried no completion code", f->Path);
    break;
  default:
    snprintf(Text, Size, "kernel IPMI device failure %lu", (unsigned long)f->Code);
    break;
  }
}

static void TransportWords(char *Text, size_t Size) {
  const KcsFailure_T *f = &KCS_LastFailure;
  char Where[64];
  unsigned Status = f->LastStatus;

  if (IPMI_DEV_TRANSPORT) {
    DeviceWords(Text, Size);
    return;
  }
  if (f->Kind == KCS_FAIL_NO_PORT_ACCESS) {
    PortAccessWords(&f->Access, Text, Size);
    return;
  }
  if (f->Kind == KCS_FAIL_NO_MEMORY) {
    snprintf(Text, Size, "out of memory for the KCS frame buffer; nothing was sent");
    return;
  }
  if (f->StatusRead && f->LastStatus == 0xFF) {
    snprintf(Text, Size,
             "the status register reads 0xFF: no BMC answers at ports 0x%03X/0x%03X (check "
             "-p1/-p2)",
             (unsigned)KCS_BMC_DATA, (unsigned)KCS_BMC_CMD_STATUS);
    return;
  }
  KcsStepWords(f, Where, sizeof Where);
  switch (f->Kind) {
  case KCS_FAIL_IBF_WAIT:
    if (f->Step == KCS_STEP_BEFORE_START)
      snprintf(Text, Size,
               "the BMC stayed busy (IBF set) for %d seconds before the write phase; nothing was "
               "written to either port (status 0x%02X)",
               (int)KCS_WAIT_SECONDS, Status);
    else
      snprintf(Text, Size,
               "the BMC did not take a byte within %d seconds (IBF stayed set) %s (status 0x%02X)",
               (int)KCS_WAIT_SECONDS, Where, Status);
    break;
  case KCS_FAIL_OBF_WAIT:
    snprintf(Text, Size,
             "the BMC delivered no answer byte within %d seconds (OBF stayed clear) %s (status "
             "0x%02X)",
             (int)KCS_WAIT_SECONDS, Where, Status);
    break;
  case KCS_FAIL_STATE:
    snprintf(Text, Size, "the interface was in %s state %s (status 0x%02X)",
             StateName(f->LastStatus), Where, Status);
    break;
  case KCS_FAIL_BUFFER_FULL:
    snprintf(Text, Size, "the answer was longer than the %lu data bytes this request allows",
             (unsigned long)(f->Index - 3));
    break;
  case KCS_FAIL_SHORT_ANSWER:
    snprintf(Text, Size, "the answer ended after %lu bytes, before its 3-byte header was complete",
             (unsigned long)f->Index);
    break;
  default:
    snprintf(Text, Size, "KCS transport failure %lu", (unsigned long)f->Code);
    break;
  }
}

void ReportRequestFailure(void) {
  const FruFailure_T *f = &FRU_LastFailure;
  char What[64];
  char Why[REASON_TEXT];

  switch (f->Cmd) {
  case CMD_GET_FRU_INV_AREA_INFO:
    snprintf(What, sizeof What, "Get FRU Inventory Area Info for FRU device %u",
             (unsigned)FRU_DEVICE_NUM);
    break;
  case CMD_READ_FRU_DATA:
  case CMD_WRITE_FRU_DATA:
    snprintf(What, sizeof What, "%s at offset 0x%04X (%u bytes)",
             f->Cmd == CMD_READ_FRU_DATA ? "Read FRU Data" : "Write FRU Data", (unsigned)f->Offset,
             (unsigned)f->CountAsked);
    break;
  default:
    snprintf(What, sizeof What, "command 0x%02X", (unsigned)f->Cmd);
    break;
  }
  switch (f->Kind) {
  case FRU_FAIL_TRANSPORT:
    TransportWords(Why, sizeof Why);
    break;
  case FRU_FAIL_COMPLETION:
    snprintf(Why, sizeof Why, "the %s answered completion code 0x%02X (%s)",
             IPMI_DEV_TRANSPORT ? "BMC (or its kernel driver)" : "BMC", (unsigned)f->CompletionCode,
             CompletionCodeMeaning(f->CompletionCode, f->Cmd));
    break;
  case FRU_FAIL_SHORT_ANSWER:
    snprintf(Why, sizeof Why, "the answer carried fewer data bytes than the command returns");
    break;
  case FRU_FAIL_COUNT_MISMATCH:
    snprintf(Why, sizeof Why, "the BMC reports %u bytes written of %u sent", (unsigned)f->CountGot,
             (unsigned)f->CountAsked);
    break;
  case FRU_FAIL_BAD_COUNT:
    snprintf(Why, sizeof Why,
             "the answer claims %u bytes, more than arrived or were asked for (%u)",
             (unsigned)f->CountGot, (unsigned)f->CountAsked);
    break;
  case FRU_FAIL_ZERO_COUNT:
    snprintf(Why, sizeof Why, "the BMC returned no data bytes");
    break;
  case FRU_FAIL_INVALID_ARGUMENT:
    snprintf(Why, sizeof Why, "a count of %u bytes is outside 1 to 64; nothing sent",
             (unsigned)f->CountAsked);
    break;
  default:
    snprintf(Why, sizeof Why, "unknown failure");
    break;
  }
  ReportReason("%s: %s", What, Why);
}

void ReportReadSizeShrunk(BYTE RefusedSize, BYTE Code, BYTE TakenSize) {
  ReportReason("the BMC refused Read FRU Data of %u bytes (completion code 0x%02X, %s); it "
               "takes %u bytes per request",
               (unsigned)RefusedSize, (unsigned)Code,
               CompletionCodeMeaning(Code, CMD_READ_FRU_DATA), (unsigned)TakenSize);
}

void ReportReadInterrupted(int Signal, DWORD Done, DWORD Length) {
  ReportReason("stopped by %s after reading %lu of %lu bytes of the area",
               InterruptSignalName(Signal), (unsigned long)Done, (unsigned long)Length);
}

void ReportWriteInterrupted(int Signal, WORD Done, WORD Total, DWORD EndOffset,
                            const PieceTally_T *pTally) {
  if (Done == 0) {
    ReportReason("stopped by %s before the first of %u pieces; the area is unchanged",
                 InterruptSignalName(Signal), (unsigned)Total);
    return;
  }
  ReportReason("stopped by %s after piece %u of %u: offsets 0x0000 to 0x%04lX hold the image "
               "(%u pieces written, %u already right), pieces %u to %u were not sent",
               InterruptSignalName(Signal), (unsigned)Done, (unsigned)Total,
               (unsigned long)(EndOffset - 1), (unsigned)pTally->Written, (unsigned)pTally->Skipped,
               (unsigned)(Done + 1), (unsigned)Total);
}

/* ----------------------------------------------------------------------- */
/* Files                                                                   */

/* "a FIFO", for a name that is not a regular file. */
static const char *FileKindWords(const char *Path) {
  switch (FileKind(Path)) {
  case FILE_KIND_DIRECTORY:
    return "a directory";
  case FILE_KIND_FIFO:
    return "a FIFO";
  case FILE_KIND_SOCKET:
    return "a socket";
  case FILE_KIND_CHAR_DEVICE:
    return "a character device";
  case FILE_KIND_BLOCK_DEVICE:
    return "a block device";
  default:
    return "not a regular file";
  }
}

void ReportLoadFailure(const char *Filename) {
  int Errno = GetFruFileErrno();
  switch (GetFruFileStatus()) {
  case FRUFILE_OPEN_FAILED:
    if (Errno == EISDIR)
      ReportReason("%s is a directory; the image must be a regular file", Filename);
    else
      ReportReason("cannot open %s: %s", Filename, SystemErrorText(Errno));
    break;
  case FRUFILE_NOT_REGULAR:
    ReportReason("%s is %s; the image must be a regular file whose size can be measured", Filename,
                 FileKindWords(Filename));
    break;
  case FRUFILE_SEEK_FAILED:
    ReportReason("%s: cannot seek (%s); the image must be a regular file", Filename,
                 SystemErrorText(Errno));
    break;
  case FRUFILE_NO_LENGTH:
    ReportReason("%s: the length of the file cannot be had (%s)", Filename, SystemErrorText(Errno));
    break;
  case FRUFILE_EMPTY:
    ReportReason("%s is empty", Filename);
    break;
  case FRUFILE_NO_MEMORY:
    ReportReason("out of memory for the image %s", Filename);
    break;
  case FRUFILE_SHORT_READ:
    ReportReason("%s: the read delivered fewer bytes than the file holds%s%s", Filename,
                 Errno != 0 ? ": " : "", Errno != 0 ? SystemErrorText(Errno) : "");
    break;
  default:
    break;
  }
}

void ReportImageTooLarge(const char *Filename, DWORD FileSize, WORD AreaSize) {
  if (FileSize == 0xFFFFFFFFUL)
    ReportReason("%s holds 4 GiB or more, the FRU area %u bytes", Filename, (unsigned)AreaSize);
  else
    ReportReason("%s holds %lu bytes, the FRU area %u", Filename, (unsigned long)FileSize,
                 (unsigned)AreaSize);
}

void ReportCheckFailure(const char *Filename, const FruImageProblem_T *pProblem) {
  ReportReason("%s: %s (offset 0x%04lX)", Filename, pProblem->text,
               (unsigned long)pProblem->offset);
}

void ReportPiecesWritten(WORD Written, WORD Skipped) {
  ReportReason("%u of %u pieces written, %u already right", (unsigned)Written,
               (unsigned)(Written + Skipped), (unsigned)Skipped);
}

/* "rename failed: Permission denied", for any failed store of a file. */
static void FileWriteWords(const FileWriteError_T *pError, char *Text, size_t Size) {
  const char *Why = pError->sysErrno != 0 ? SystemErrorText(pError->sysErrno) : "short count";
  switch (pError->detail) {
  case FILE_WRITE_DIR_NOT_WRITABLE:
    snprintf(Text, Size,
             "the file is writable but its directory %s is not (%s): the new contents go to a "
             "temporary file beside the old file and replace it only once complete, so that a "
             "failure never costs the old file; make the directory writable or save elsewhere",
             pError->place, Why);
    break;
  case FILE_WRITE_INTERRUPTED:
    snprintf(Text, Size,
             strcmp(pError->operation, "replace") == 0
                 ? "stopped by %s before the new contents were in place; the old file is kept"
                 : "stopped by %s while writing",
             InterruptSignalName(pError->sysErrno));
    break;
  case FILE_WRITE_APART:
    snprintf(Text, Size, "%s failed: %s; the old contents are in %s, the new ones in %s",
             pError->operation, Why, pError->place, pError->newPlace);
    break;
  case FILE_WRITE_PARTIAL:
    snprintf(Text, Size,
             "%s failed: %s; the new contents were being written into the file itself, which "
             "now holds part of them",
             pError->operation, Why);
    break;
  case FILE_WRITE_STREAM_CLOSED:
    snprintf(Text, Size, "it stands for descriptor %d, which is not open for writing",
             pError->descriptor);
    break;
  default:
    if (pError->place[0] != 0)
      snprintf(Text, Size, "%s failed for %s: %s", pError->operation, pError->place, Why);
    else
      snprintf(Text, Size, "%s failed: %s", pError->operation, Why);
    break;
  }
}

void ReportSaveFailure(const char *Filename, const FileWriteError_T *pError) {
  FileWriteWords(pError, m_FileWords, sizeof m_FileWords);
  ReportReason("cannot save the FRU area to %s: %s", Filename, m_FileWords);
}

/* Another run holds the interface, or it cannot be locked. */
static void ReportLockFailure(const char *SimFile, const InterfaceLockError_T *pLock) {
  char *What = m_FileWords;
  char Holder[32];
  if (SimFile != NULL)
    snprintf(What, sizeof m_FileWords, "--sim %s", SimFile);
  else
    snprintf(What, sizeof m_FileWords, "the KCS interface at 0x%03X (lock file %s)",
             (unsigned)pLock->port, pLock->path);
  switch (pLock->result) {
  case INTERFACE_LOCK_BUSY:
    if (pLock->holder != 0)
      snprintf(Holder, sizeof Holder, "process %ld", pLock->holder);
    else
      snprintf(Holder, sizeof Holder, "another process");
    ReportReason("%s is in use by %s; waited %lu.%lu seconds for it, nothing was sent (two runs "
                 "at once would spoil each other's transfers)",
                 What, Holder, (unsigned long)(pLock->waitedMs / 1000),
                 (unsigned long)(pLock->waitedMs % 1000 / 100));
    break;
  case INTERFACE_LOCK_INTERRUPTED:
    ReportReason("stopped by %s while waiting for %s; nothing was sent",
                 InterruptSignalName(pLock->sysErrno), What);
    break;
  default:
    ReportReason("cannot lock %s: %s; nothing was sent", What, SystemErrorText(pLock->sysErrno));
    break;
  }
}

void ReportAreaFileStoreFailure(const char *Filename, const FileWriteError_T *pError) {
  char Why[REASON_TEXT];
  FileWriteWords(pError, Why, sizeof Why);
  if (pError->detail == FILE_WRITE_APART || pError->detail == FILE_WRITE_PARTIAL)
    ReportReason("cannot store the edited FRU area in %s: %s", Filename, Why);
  else
    ReportReason("cannot store the edited FRU area in %s: %s; the file keeps its old contents",
                 Filename, Why);
}

void ReportAreaFileChanged(const char *Filename, DWORD Size, DWORD Expected) {
  ReportReason("%s holds %lu bytes after the edit, %lu were stored", Filename, (unsigned long)Size,
               (unsigned long)Expected);
}

void ReportAreaFileAlone(void) {
  ReportReason("--file FILE works on the file alone: -i, -o, -p1, -p2, -d, --sim, --kernel and "
               "--write-size need a BMC");
}

/* The field a --set names: its text before '='. */
static int FieldNameLength(const char *pAssignment) {
  const char *pEquals = strchr(pAssignment, '=');
  return pEquals != NULL ? (int)(pEquals - pAssignment) : (int)strlen(pAssignment);
}

void ReportEditRefused(const FruEditError_T *pError) {
  const char *pSet = pError->pAssignment != NULL ? pError->pAssignment : "";
  int NameLength = FieldNameLength(pSet);
  const char *pValue = pSet[NameLength] == '=' ? pSet + NameLength + 1 : "";
  switch (pError->Status) {
  case FRU_EDIT_NO_EQUALS:
    ReportReason("--set %s: give FIELD=VALUE, as board.serial=SN1", pSet);
    break;
  case FRU_EDIT_UNKNOWN_FIELD:
    ReportReason("--set %.*s: no such field; the fields are chassis.type, chassis.part, "
                 "chassis.serial, board.date, board.mfg, board.product, board.serial, "
                 "board.part, board.fileid, product.mfg, product.name, product.part, "
                 "product.version, product.serial, product.asset, product.fileid and "
                 "AREA.custom.N or AREA.custom.add",
                 NameLength, pSet);
    break;
  case FRU_EDIT_BAD_VALUE:
    if (strncmp(pSet, "chassis.type", 12) == 0)
      ReportReason("--set %s: not a chassis type (a number from 0 to 255, or a name such as "
                   "\"Rack Mount Chassis\")",
                   pSet);
    else
      ReportReason("--set %s: not a date from 1996-01-01 to 2027-11-24 (YYYY-MM-DD, "
                   "YYYY-MM-DDTHH:MM[:SS][Z], in UTC) nor \"now\"",
                   pSet);
    break;
  case FRU_EDIT_BAD_CHARACTER:
    ReportReason("--set %.*s: character %lu of the value (U+%04lX) cannot be stored; text "
                 "fields hold printable ASCII and Latin 1",
                 NameLength, pSet, (unsigned long)pError->Position,
                 (unsigned long)pError->CodePoint);
    break;
  case FRU_EDIT_BAD_UTF8:
    ReportReason("--set %.*s: the value is not UTF-8 text at character %lu", NameLength, pSet,
                 (unsigned long)pError->Position);
    break;
  case FRU_EDIT_VALUE_TOO_LONG:
    ReportReason("--set %.*s: the value takes %lu bytes, a field holds %lu", NameLength, pSet,
                 (unsigned long)pError->Needed, (unsigned long)pError->Available);
    break;
  case FRU_EDIT_ONE_CHARACTER:
    ReportReason("--set %.*s: a one-character value must be a capital letter, a digit, a blank "
                 "or one of !\"#$%%&'()*+,-./:;<=>?@[\\]^_ (stored as 6-bit ASCII, since the "
                 "one-byte text field is the end marker); \"%s\" is not",
                 NameLength, pSet, pValue);
    break;
  case FRU_EDIT_NO_AREA:
    ReportReason("--set %.*s: the image has no %s", NameLength, pSet, FruAreaName(pError->Area));
    break;
  case FRU_EDIT_NO_SUCH_CUSTOM:
    ReportReason("--set %.*s: the %s has %lu custom field%s; %s.custom.add adds one", NameLength,
                 pSet, FruAreaName(pError->Area), (unsigned long)pError->Available,
                 pError->Available == 1 ? "" : "s", FruAreaKey(pError->Area));
    break;
  case FRU_EDIT_NOT_PARSED:
    ReportReason("--set: the FRU image does not pass the format check, so no field is changed: "
                 "%s (offset 0x%04lX)",
                 pError->Problem.Text, (unsigned long)pError->Problem.Offset);
    break;
  case FRU_EDIT_AREA_TOO_LONG:
    ReportReason("--set: the %s would be %lu bytes, %lu too many for an area (at most %lu)",
                 FruAreaName(pError->Area), (unsigned long)pError->Needed,
                 (unsigned long)(pError->Needed - pError->Available),
                 (unsigned long)pError->Available);
    break;
  case FRU_EDIT_OFFSET_TOO_FAR:
    ReportReason("--set: the %s would start at 0x%lX, past 0x%lX, the furthest the common "
                 "header can point",
                 FruAreaName(pError->Area), (unsigned long)pError->Needed,
                 (unsigned long)pError->Available);
    break;
  case FRU_EDIT_TOO_BIG:
    ReportReason("--set: the edited image needs %lu bytes, the FRU area holds %lu: %lu bytes too "
                 "many; nothing was written",
                 (unsigned long)pError->Needed, (unsigned long)pError->Available,
                 (unsigned long)(pError->Needed - pError->Available));
    break;
  case FRU_EDIT_NO_CLOCK:
    ReportReason("--set %s: this machine's calendar clock gives no date from 1996 to 2027", pSet);
    break;
  case FRU_EDIT_NO_MEMORY:
    ReportOutOfMemory("the edited image");
    break;
  default:
    ReportReason("--set: the edited image fails the format check: %s (offset 0x%04lX)",
                 pError->Problem.Text, (unsigned long)pError->Problem.Offset);
    break;
  }
}

void ReportBackendFailure(const char *SimFile, const BackendResult_T *pResult) {
  switch (pResult->failure) {
  case BACKEND_SIM_OPEN:
    ReportReason("--sim %s: cannot open: %s", SimFile, SystemErrorText(pResult->sysErrno));
    break;
  case BACKEND_SIM_NOT_REGULAR:
    ReportReason("--sim %s is %s; the simulated FRU area must be a regular file", SimFile,
                 FileKindWords(SimFile));
    break;
  case BACKEND_SIM_READ:
    ReportReason("--sim %s: cannot read it", SimFile);
    break;
  case BACKEND_SIM_SIZE:
    ReportReason("--sim %s: the simulated FRU area must hold 1 to 65535 bytes, the file has %s",
                 SimFile, pResult->size == 0 ? "none" : "more");
    break;
  case BACKEND_LOCKED:
    ReportLockFailure(SimFile, &pResult->lock);
    break;
  case BACKEND_SIM_STORE: {
    FileWriteWords(&pResult->write, m_FileWords, sizeof m_FileWords);
    ReportReason("--sim %s: cannot store the simulated FRU area: %s", SimFile, m_FileWords);
    break;
  }
  default:
    break;
  }
}

/* ----------------------------------------------------------------------- */
/* Verification and the rest                                               */

void ReportAreaMismatch(BOOL Saved, DWORD FirstOffset, BYTE Read, BYTE Expected, DWORD Differing,
                        DWORD Size) {
  if (Saved)
    ReportReason("a second read of the area differs from the first at offset 0x%04lX (0x%02X, "
                 "then 0x%02X); %lu of %lu bytes differ, so the BMC's reads cannot be trusted "
                 "and the backup file was left as it was",
                 (unsigned long)FirstOffset, (unsigned)Expected, (unsigned)Read,
                 (unsigned long)Differing, (unsigned long)Size);
  else
    ReportReason("the area differs from the image at offset 0x%04lX (0x%02X read, 0x%02X "
                 "written); %lu of %lu bytes differ",
                 (unsigned long)FirstOffset, (unsigned)Read, (unsigned)Expected,
                 (unsigned long)Differing, (unsigned long)Size);
}

void ReportWriteSizeRefused(WORD Offset, BYTE Count, BYTE Code) {
  char Advice[64];
  /* Half the refused size, but never below the smallest piece the option
     takes; a BMC that refuses that one cannot be helped by it. */
  if (Count > MIN_WRITE_SIZE)
    snprintf(Advice, sizeof Advice, "; try --write-size %u",
             (unsigned)(Count / 2 >= MIN_WRITE_SIZE ? Count / 2 : MIN_WRITE_SIZE));
  else
    snprintf(Advice, sizeof Advice, "; it refuses even the smallest piece --write-size allows");
  ReportReason("Write FRU Data at offset 0x%04X (%u bytes): the BMC refused a write of %u bytes "
               "(completion code 0x%02X, %s); nothing from offset 0x%04X on was written%s",
               (unsigned)Offset, (unsigned)Count, (unsigned)Count, (unsigned)Code,
               CompletionCodeMeaning(Code, CMD_WRITE_FRU_DATA), (unsigned)Offset, Advice);
}

void ReportOutOfMemory(const char *ForWhat) { ReportReason("out of memory for %s", ForWhat); }

void ReportIdleOptions(void) {
  ReportReason(
      "--check, --skip-unchanged and --write-size act only with -i, --verify with -i or -o");
}

void ReportSameFileWarning(const char *Filename) {
  ReportReason("warning: -i and -o name the same file %s: the area is saved into it first, so the "
               "image it holds now is replaced before it is written, and the area gets its own "
               "bytes back",
               Filename);
}

void ReportNoBackupWarning(void) {
  ReportReason("warning: -o with an empty name counts as not given: the image is written "
               "without a backup of the area");
}

/* ----------------------------------------------------------------------- */
/* The command line                                                        */

/* Arguments are shown up to this many characters, then "...". */
enum { SHOWN_ARGUMENT = 64 };

static const char *Ellipsis(const char *Text) { return strlen(Text) > SHOWN_ARGUMENT ? "..." : ""; }

/* What a switch's value names, for "-p1 needs <it> after it". */
static const char *ValueWords(BYTE ValueKind) {
  switch (ValueKind) {
  case VALUE_PORT:
    return "an I/O port number in hexadecimal";
  case VALUE_DEVICE:
    return "a FRU device number in hexadecimal";
  case VALUE_PIECE:
    return "a number of bytes (8 to 64)";
  case VALUE_ASSIGNMENT:
    return "FIELD=VALUE (as board.serial=SN1)";
  default:
    return "a file name";
  }
}

void ReportSwitchRefused(const char *Name, BYTE ValueKind, INT16 Verdict, const char *Arg,
                         const char *Value) {
  BOOL Number = ValueKind == VALUE_PORT || ValueKind == VALUE_DEVICE;
  if (Value == NULL)
    Value = "";
  switch (Verdict) {
  case SWITCH_TRAILING_TEXT:
    ReportReason("%.*s%s: text after the switch %s; its value goes in the next argument",
                 (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg), Name);
    break;
  case SWITCH_NO_VALUE:
    ReportReason("%s needs %s after it", Name, ValueWords(ValueKind));
    break;
  case SWITCH_TOO_LONG:
    ReportReason(Number ? "%s: the value is longer than 31 characters"
                        : "%s: the file name is longer than 255 characters",
                 Name);
    break;
  case SWITCH_EMPTY:
    ReportReason("%s: the file name is empty", Name);
    break;
  case SWITCH_NOT_HEX:
    ReportReason("%s %s: the value has no hexadecimal digit", Name, Value);
    break;
  case SWITCH_TOO_LARGE:
    ReportReason(ValueKind == VALUE_PORT ? "%s %s: above FFFF, the highest I/O port number"
                                         : "%s %s: above FF, the highest FRU device number",
                 Name, Value);
    break;
  case SWITCH_NOT_DECIMAL:
    if (Value[0] == 0)
      ReportReason("%s: the value is empty", Name);
    else
      ReportReason("%s %.*s%s: not a decimal number", Name, (int)SHOWN_ARGUMENT, Value,
                   Ellipsis(Value));
    break;
  case SWITCH_SIGNED:
    ReportReason("%s %s: a sign is not taken; the value is a hexadecimal number without one", Name,
                 Value);
    break;
  case SWITCH_SAME_PORT:
    ReportReason("%s %s: the data port and the command/status port would be the same port; -p1 "
                 "and -p2 name two ports",
                 Name, Value);
    break;
  case SWITCH_NOT_ASSIGNMENT:
    ReportReason("%s %.*s%s: give FIELD=VALUE, as board.serial=SN1", Name, (int)SHOWN_ARGUMENT,
                 Value, Ellipsis(Value));
    break;
  case SWITCH_TOO_MANY:
    ReportReason("%s: at most %d in one run", Name, (int)FRU_FIELDS_MAX_SETS);
    break;
  case SWITCH_OUT_OF_RANGE:
    ReportReason("%s %.*s%s: outside 8 to 64", Name, (int)SHOWN_ARGUMENT, Value, Ellipsis(Value));
    break;
  case SWITCH_CONFLICT:
    if (strcmp(Name, "--sim") == 0)
      ReportReason("--sim cannot go with --kernel: the one runs against a simulated BMC, the "
                   "other through the kernel's device to the real one");
    else
      ReportReason("%s cannot go with --kernel: the kernel's driver owns the KCS ports then, and "
                   "the tool sends its requests through the driver's device",
                   Name);
    break;
  default:
    ReportReason("%s: refused", Name);
    break;
  }
}

void ReportUnknownArgument(const char *Arg) {
  if (Arg == NULL)
    ReportReason("no switch given; -o FILE saves the FRU area, -i FILE writes an image into it");
  else if (Arg[0] == 0)
    ReportReason("an empty argument is not a switch");
  else if (Arg[0] == '-' && Arg[1] == '-')
    ReportReason("%.*s%s: unknown option", (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg));
  else if (Arg[0] == '-' || Arg[0] == '/')
    ReportReason("%.*s%s: unknown switch", (int)SHOWN_ARGUMENT, Arg, Ellipsis(Arg));
  else
    ReportReason("%.*s%s: not a switch (a switch begins with - or /)", (int)SHOWN_ARGUMENT, Arg,
                 Ellipsis(Arg));
}

/* Get FRU Inventory Area Info, access method bit 0 (IPMI 2.0): set when the
   device is accessed by words. Sizes and offsets stay bytes either way. */
enum { FRU_ACCESS_BY_WORDS = 0x01 };

void ReportAreaSize(BYTE Device, WORD Size, BYTE AccessMethod) {
  ReportReason("FRU device %u: %u bytes, %s access", (unsigned)Device, (unsigned)Size,
               (AccessMethod & FRU_ACCESS_BY_WORDS) != 0 ? "word" : "byte");
}

/* ----------------------------------------------------------------------- */
/* The transport                                                           */

void ReportTransportSwitch(const PortAccessError_T *pRefusal, const char *DevicePath) {
  char Why[REASON_TEXT];
  switch (pRefusal->result) {
  case PORT_ACCESS_CLAIMED:
    snprintf(Why, sizeof Why, "I/O port 0x%03X belongs to the kernel driver '%s'",
             (unsigned)pRefusal->port, pRefusal->owner);
    break;
  case PORT_ACCESS_DENIED:
    snprintf(Why, sizeof Why, "the OS refused raw access to I/O ports 0x%03X and 0x%03X (%s)",
             (unsigned)KCS_BMC_DATA, (unsigned)KCS_BMC_CMD_STATUS,
             SystemErrorText(pRefusal->sysErrno));
    break;
  default:
    snprintf(Why, sizeof Why, "this machine has no x86 I/O port space");
    break;
  }
  ReportReason("%s; going through the kernel's IPMI device %s instead", Why, DevicePath);
}
