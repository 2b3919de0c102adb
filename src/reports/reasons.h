// The reports (src/reports/): every word the tool prints, the defined result
// lines, the reasons, the --json document, the trace and the progress line.
// Every part calls them; they call only the C library and the FRU printer,
// and include the records of the parts they put into words.
//
// The one place that turns failure records into words, on standard error.
//
// Every reason is one line, "vudarido: " and the text. The steps call the
// Report functions below with what they know; the wording lives only here.
#ifndef VUDARIDO_REASONS_H
#define VUDARIDO_REASONS_H

#include <stdio.h>

#include "builds.h"
#include "reports/reason_kinds.h"
#include "reports/reasons_edit.h"
#include "reports/text_out.h"
#include "types.h"

struct BackendResult_T;
struct PortAccessError_T;
struct FileWriteError_T;
struct FruImageProblem_T;
struct InterfaceLockError_T;

/* A failure: "vudarido: " + the formatted text + newline, on standard error,
   and with --json a member of run.reasons. */
#if BUILD_HAS(BUILDS_WITH_JSON)
void ReportFailure(ReasonTag_T Tag, const char *Format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
#else
/* A build without --json keeps no record, so its calls build no tag (the DOS
   build's code must fit one 64 KB segment). */
#define ReportFailure(Tag, ...) ReportFailureText(__VA_ARGS__)
#endif
void ReportFailureText(const char *Format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#if BUILD_HAS(BUILDS_WITH_JSON) || BUILD_HAS(BUILDS_WITH_QUIET)
/* What the run noticed and did about it, not a failure ("the BMC takes 32
   bytes per read", a check warning): the same line, in run.notes with --json;
   nothing with --quiet. */
void ReportNote(const char *Format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* A note that warns of data the run is about to cost (the image replaced by
   its own backup): said even with --quiet. */
void ReportWarning(const char *Format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
#else
/* A build with neither --json nor --quiet (DOS) says every line alike. */
#define ReportNote ReportFailureText
#define ReportWarning ReportFailureText
#endif

/* --quiet: no notes (and no progress, progress.h) on standard error. */
#if BUILD_HAS(BUILDS_WITH_QUIET)
void ReasonsSetQuiet(BOOL Quiet);
BOOL ReasonsQuiet(void);
#else
#define ReasonsSetQuiet(Quiet) ((void)(Quiet))
#define ReasonsQuiet() 0
#endif

/* The text of the latest reason, without "vudarido: " ("" before any). */
const char *ReasonsLatest(void);

/* One line on the latest failed FRU request, from g_Session.LastRequest and the
   words of the transport it went through: "Read FRU Data at offset 0x0040
   (64 bytes): <why>". */
void ReportRequestFailure(void);

/* The BMC refused Read FRU Data of RefusedSize bytes with Code; it takes
   TakenSize. */
void ReportReadSizeShrunk(BYTE RefusedSize, BYTE Code, BYTE TakenSize);

/* The network login offered cipher suite 17, the BMC refused it with the
   RMCP+ Status, and the login went on with suite 3; Opened: whether the
   session then opened (else the login's failure follows). */
void ReportSuiteFallback(BYTE Status, BOOL Opened);

/* A signal stopped the reading of the area after Done of Length bytes. */
void ReportReadInterrupted(int Signal, DWORD Done, DWORD Length);
/* A signal stopped the writing of the image before piece Done (0-based) of
   Total; the pieces before it, up to EndOffset, are in the area. */
void ReportWriteInterrupted(int Signal, WORD Done, WORD Total, DWORD EndOffset, WORD Written,
                            WORD Skipped);

/* Why the image Filename could not be loaded (from the file module's status). */
void ReportLoadFailure(const char *Filename);
/* The image holds FileSize bytes, the area AreaSize (0xFFFFFFFF with the
   file module's FruFileBeyond32Bits: 4 GiB or more). */
void ReportImageTooLarge(const char *Filename, DWORD FileSize, WORD AreaSize);
/* The format check refused the image. */
void ReportCheckFailure(const char *Filename, const struct FruImageProblem_T *pProblem);
/* What --skip-unchanged did. */
void ReportPiecesWritten(WORD Written, WORD Skipped);

/* Storing the saved area into Filename failed. */
void ReportSaveFailure(const char *Filename, const struct FileWriteError_T *pError);
/* What a store of Filename noted (pError->notes), whether or not it
   succeeded: one line each, before any failure's. */
void ReportSaveNotes(const char *Filename, const struct FileWriteError_T *pError);
/* Opening or closing the back end failed (SimFile: the --sim file, if any). */
void ReportBackendFailure(const char *SimFile, const struct BackendResult_T *pResult);

/* The area read back differs from what Kind (area_verify.h) says it holds:
   the image written, the first read of the save step or of an edit in
   place, or the pieces an edit is about to replace (Size: the bytes
   compared). */
void ReportAreaMismatch(BYTE Kind, DWORD FirstOffset, BYTE Read, BYTE Expected, DWORD Differing,
                        DWORD Size);
/* The BMC refused a Write FRU Data of Count bytes at Offset because of its
   size (Code 0xC7, 0xC8 or 0xCA). */
void ReportWriteSizeRefused(WORD Offset, BYTE Count, BYTE Code);
/* --undo-on-failure after a write that failed: Undone 1 when offsets 0 to
   End - 1 were written back and read back as they were before the write
   (Pieces written back); 0 when they may not be (after the reason of what
   failed), -1 when a signal stopped the run before the undo. */
void ReportUndo(INT16 Undone, DWORD End, WORD Pieces);
/* --write-size auto: Write FRU Data of RefusedSize bytes was refused with the
   completion code Code (ByCode), or answered with the count Written; the BMC
   takes TakenSize bytes per request. */
void ReportWriteSizeShrunk(BYTE RefusedSize, BOOL ByCode, BYTE Code, BYTE Written, BYTE TakenSize);
void ReportOutOfMemory(const char *ForWhat);

/* Options given without the switch they act with. */
void ReportIdleOptions(void);
void ReportIdleDryRun(void);
/* -i and -o name the same file Filename: the image is lost before it is written. */
void ReportSameFileWarning(const char *Filename);
/* -o "" with -i: no backup is made. */
void ReportNoBackupWarning(void);

/* A refused switch: Name as the table spells it, its ValueKind_E, the
   SwitchVerdict_E, the argument as given and the value (null: none). */
void ReportSwitchRefused(const char *Name, BYTE ValueKind, INT16 Verdict, const char *Arg,
                         const char *Value);
/* An argument that names no switch; null when there was no argument. Hint:
   the option it most likely meant, or null. */
void ReportUnknownArgument(const char *Arg, const char *Hint);
/* The command line has more than Most arguments. */
void ReportTooManyArguments(int Most);

/* What a run that only asks learns: the area's size and access method. */
void ReportAreaSize(BYTE Device, WORD Size, BYTE AccessMethod);

/* --file: storing the edited area into Filename failed. */
void ReportAreaFileStoreFailure(const char *Filename, const struct FileWriteError_T *pError);
/* --file: the file read back holds Size bytes, Expected were stored. */
void ReportAreaFileChanged(const char *Filename, DWORD Size, DWORD Expected);
/* --lan: another run holds the BMC (its resolved ADDRESS:PORT), or it
   cannot be locked. */
void ReportNetworkLockFailure(const char *Bmc, const struct InterfaceLockError_T *pLock);
/* --file: another run holds Filename, or it cannot be locked. */
void ReportAreaFileLockFailure(const char *Filename, const struct InterfaceLockError_T *pLock);
/* --file: Filename is no longer the file the run loaded (another program
   wrote or replaced it meanwhile); the edit was not stored. */
void ReportAreaFileChangedMeanwhile(const char *Filename);
/* --file: a signal stopped the run; Stage says how far it got. */
enum AreaFileStage_E {
  AREA_FILE_ONLY_READ = 0, /* a run that does not edit: the file was only read */
  AREA_FILE_NOT_STORED,    /* before the edit was stored: the file is as it was */
  AREA_FILE_STORED         /* after the store, before the read-back */
};
void ReportAreaFileInterrupted(int Signal, const char *Filename, INT16 Stage);
/* --file given with switches that need a BMC. */
void ReportAreaFileAlone(void);

/* Standard output could not be written whole (Errno: why, 0 when not known). */
void ReportStandardOutputFailure(int Errno);
/* fflush(stdout), keeping the error of the first flush that failed, so that
   the reason at the end of the run can name it. */
void FlushStandardOutput(void);
/* Forgets that error, for the next run of a test. */
void ReasonsReset(void);
/* That error (errno), or 0 when no flush failed or the OS gave no word. */
int StandardOutputErrno(void);

/* The IPMI meaning of a completion code ("invalid data field in request"). */
const char *CompletionCodeMeaning(BYTE Code, BYTE Cmd);

/* The OS's words for an errno value. */
const char *SystemErrorText(int Errno);

#endif
