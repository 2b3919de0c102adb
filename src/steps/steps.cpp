#include "steps/steps.h"
#include "builds.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "builds.h"
#include "fru/descriptions.h"
#include "fru/fru_fields.h"
#include "fru/fru_image_check.h"
#include "platform/file_open.h"
#include "platform/file_write.h"
#include "platform/interface_lock.h"
#include "platform/signals.h"
#include "reports/exit_status.h"
#include "reports/reasons.h"
#include "reports/result_lines.h"
#include "reports/trace.h"
#include "steps/FRUFILE.h"
#include "steps/area_read.h"
#include "steps/area_verify.h"
#include "steps/area_write.h"
#include "transports/FRU.h"
#include "transports/transport.h"

enum { MAX_AREA_FILE = 0xFFFF }; /* a FRU area's size is 16 bits */

static Plan_T m_Plan;                 /* the plan, with what an edit implies */
static BOOL m_AreaRead = 0;           /* the area buffer holds the whole area as read */
static LPBYTE m_pWrittenImage = NULL; /* the image just written, for --verify */
static DWORD m_WrittenSize = 0;
static PieceTally_T m_DryTally; /* --dry-run: the pieces that would be written */

void StepsReset(void) {
  memset(&m_Plan, 0, sizeof m_Plan);
  m_AreaRead = 0;
  free(m_pWrittenImage);
  m_pWrittenImage = NULL;
  m_WrittenSize = 0;
  memset(&m_DryTally, 0, sizeof m_DryTally);
  AreaWriteSetDryRun(0);
  AreaWriteSetAutoSize(0);
  TraceSetOn(0);
  AreaReaderReset(&m_AreaReader);
}

/* The largest Write FRU Data piece of the run. */
static BYTE PieceSize(void) {
  return m_Plan.WriteSize != 0 ? m_Plan.WriteSize : FruTransferLimit();
}

/* The check line of an image: passed, or failed. */
static void PrintCheckLine(BOOL Passed) {
  PrintResultLine(Passed ? RESULT_CHECKED : RESULT_CHECK_FAILED);
}

/* The check line of an edited image (pNew null: the edit was refused, by the
   check or by the editor); the warnings of one that passed follow on
   standard error. */
static void PrintEditedCheckLine(const char *pName, const BYTE *pNew, DWORD Size) {
  FruImageProblem_T Problem;
  if (pNew == NULL) {
    PrintResultLine(FruFieldsEditFailedCheck() ? RESULT_CHECK_FAILED : RESULT_EDIT_REFUSED);
    return;
  }
  PrintCheckLine(1);
  CheckFruImage(pNew, Size, &Problem);
  ReportCheckWarnings(pName, &Problem);
}

/* The lines every writing step ends with: the update's result, then the
   verification's (Verified: what the read-back found). */
static INT16 EndWrite(BOOL Verified) {
  PrintResultLine(Verified ? RESULT_VERIFIED : RESULT_VERIFY_FAILED);
  return Verified;
}

/* ----------------------------------------------------------------------- */
/* The dry run                                                             */

BOOL StepsDryRun(void) { return m_Plan.DryRun; }

void StepDryRunLine(void) {
  PrintDryRunLine(m_DryTally.Written, (WORD)(m_DryTally.Written + m_DryTally.Skipped));
}

/* In a dry run, the pieces of the Size bytes at pNew that the run would
   write (those that differ from pOld, when given), listed and counted, and
   the dry run's line after what --print shows. 1, or 0 outside a dry run. */
static INT16 DryRunPieces(const BYTE *pNew, DWORD Size, const BYTE *pOld) {
  if (!m_Plan.DryRun)
    return 0;
  (void)WriteFruPieces(pNew, Size, pOld, PieceSize(), &m_DryTally); /* sends nothing */
  FruFieldsShow(pNew, Size);
  StepDryRunLine();
  return 1;
}

/* ----------------------------------------------------------------------- */
/* The offline run on an area file                                         */

/* Reads the stored file back and compares it with what was written. */
static INT16 VerifyAreaFile(const char *Filename, const BYTE *pExpected, DWORD Size) {
  LPBYTE pBack = OpenReadFruFile(Filename, MAX_AREA_FILE);
  DWORD BackSize = GetFruFileSize();
  INT16 Same = 0;
  if (pBack == NULL) {
    ReportLoadFailure(Filename);
  } else if (BackSize != Size) {
    ReportAreaFileChanged(Filename, BackSize, Size);
  } else {
    DWORD First = 0, Differing = 0;
    for (DWORD k = 0; k < Size; k++)
      if (pBack[k] != pExpected[k] && Differing++ == 0)
        First = k;
    if (Differing != 0)
      ReportAreaMismatch(VERIFY_WRITTEN, First, pBack[First], pExpected[First], Differing, Size);
    Same = Differing == 0;
  }
  CloseFruFile();
  return Same;
}

void (*g_AreaFileBeforeStore)(const char *Filename) = NULL;

/* Whether Filename is still the file the run loaded as pArea (Size bytes):
   the file locked, which its name still leads to, with the same bytes. Runs
   of this tool wait for the lock; this catches any other program that wrote
   the file meanwhile. 1 or 0; -1 when there was no memory to read it again. */
static INT16 AreaFileUnchanged(const char *Filename, const BYTE *pArea, DWORD Size) {
  LPBYTE pNow;
  INT16 Same;
  if (!InterfaceLockStillNamed(Filename))
    return 0;
  pNow = OpenReadFruFile(Filename, MAX_AREA_FILE);
  Same = pNow != NULL && GetFruFileSize() == Size && memcmp(pNow, pArea, Size) == 0;
  CloseFruFile();
  if (pNow == NULL && GetFruFileStatus() == FRUFILE_NO_MEMORY)
    return -1;
  return Same;
}

/* The store of a new area file image (NewSize bytes at pNew) over the Size
   bytes at pArea that the run loaded (null: a file the run makes): store
   atomically, read back. */
static int StoreAreaFile(const char *Filename, const BYTE *pArea, DWORD Size, const BYTE *pNew,
                         DWORD NewSize) {
  FileWriteError_T WriteError;
  INT16 Unchanged, Written;
  if (DryRunPieces(pNew, NewSize, pArea != NULL && Size == NewSize ? pArea : NULL))
    return 1;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (pArea != NULL && NewSize == Size && memcmp(pNew, pArea, Size) == 0) {
    /* The file holds the new image already (a description applied again):
       nothing to write. */
    PrintResultLine(RESULT_UPDATED);
    FruFieldsShow(pNew, NewSize);
    return EndWrite(VerifyAreaFile(Filename, pNew, NewSize));
  }
#endif
  if (g_AreaFileBeforeStore != NULL)
    g_AreaFileBeforeStore(Filename);
  /* A signal before the store keeps the old file; one during it removes
     the temporary file (WriteWholeFile); one after it skips the read-back. */
  if (InterruptSignal() != 0) {
    ReportAreaFileInterrupted(InterruptSignal(), Filename, AREA_FILE_NOT_STORED);
    PrintResultLine(RESULT_UPDATE_FAILED);
    return 0;
  }
  Unchanged = pArea != NULL ? AreaFileUnchanged(Filename, pArea, Size) : 1;
  if (Unchanged != 1) {
    if (Unchanged < 0)
      ReportOutOfMemory("reading the file again before the store; it keeps its old contents");
    else
      ReportAreaFileChangedMeanwhile(Filename);
    PrintResultLine(RESULT_UPDATE_FAILED);
    return 0;
  }
  Written = WriteWholeFile(Filename, pNew, NewSize, &WriteError);
  ReportSaveNotes(Filename, &WriteError);
  if (!Written) {
    ReportAreaFileStoreFailure(Filename, &WriteError);
    PrintResultLine(RESULT_UPDATE_FAILED);
    return 0;
  }
  PrintResultLine(RESULT_UPDATED);
  FruFieldsShow(pNew, NewSize);
  if (InterruptSignal() != 0) {
    ReportAreaFileInterrupted(InterruptSignal(), Filename, AREA_FILE_STORED);
    return EndWrite(0);
  }
  return EndWrite(VerifyAreaFile(Filename, pNew, NewSize));
}

/* The edit of an area file: edit, then the store. */
static int EditAreaFile(const char *Filename, const BYTE *pArea, DWORD Size) {
  DWORD NewSize;
  LPBYTE pNew = FruFieldsEdit(pArea, Size, Size, &NewSize);
  PrintEditedCheckLine(Filename, pNew, NewSize);
  if (pNew == NULL)
    return 0;
  return StoreAreaFile(Filename, pArea, Size, pNew, NewSize);
}

#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
/* --from with --file: the whole image made (the file's size, or --size, or
   for a new file the description's), the --set edits on it, then the store
   over what the file held (pArea, Size; null for a new file). */
static int BuildAreaFile(const char *Filename, const BYTE *pArea, DWORD Size) {
  DWORD NewSize;
  const BYTE *pBuilt = DescriptionsBuild(m_Plan.Size != 0 ? m_Plan.Size : Size, 0, &NewSize);
  if (pBuilt == NULL) {
    PrintResultLine(RESULT_EDIT_REFUSED);
    return 0;
  }
  if (m_Plan.SetCount != 0 || m_Plan.Repair) {
    pBuilt = FruFieldsEdit(pBuilt, NewSize, NewSize, &NewSize);
    PrintEditedCheckLine(Filename, pBuilt, NewSize);
    if (pBuilt == NULL)
      return 0;
  } else {
    PrintCheckLine(1); /* what a description makes passes the check */
  }
  return StoreAreaFile(Filename, pArea, Size, pBuilt, NewSize);
}

/* Whether the load failed because there is no such file (--from makes one). */
static BOOL NoSuchFile(void) {
  return GetFruFileStatus() == FRUFILE_OPEN_FAILED && GetFruFileErrno() == ENOENT;
}
#endif

/* RunOnAreaFile with the file held. */
static int EditOrCheckAreaFile(const char *Filename, BOOL Check) {
  LPBYTE pLoaded = OpenReadFruFile(Filename, MAX_AREA_FILE);
  DWORD Size = GetFruFileSize();
  int Ok = 1;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (pLoaded == NULL && DescriptionsBuilding() && NoSuchFile()) {
    CloseFruFile();
    Ok = BuildAreaFile(Filename, NULL, 0);
    FruFieldsPrintShown();
    return Ok ? VUDARIDO_EXIT_OK : VUDARIDO_EXIT_FAILED;
  }
#endif
  if (pLoaded == NULL) {
    if (GetFruFileStatus() == FRUFILE_TOO_LARGE)
      ReportImageTooLarge(Filename, Size, MAX_AREA_FILE);
    else
      ReportLoadFailure(Filename);
    CloseFruFile();
    return VUDARIDO_EXIT_FAILED;
  }
  /* The file module owns its buffer until CloseFruFile: keep a copy. */
  LPBYTE pArea = (LPBYTE)malloc(Size);
  if (pArea == NULL) {
    CloseFruFile();
    ReportOutOfMemory("the area file");
    return VUDARIDO_EXIT_FAILED;
  }
  memcpy(pArea, pLoaded, Size);
  CloseFruFile();
  FruFieldsShow(pArea, Size);
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (DescriptionsBuilding()) {
    Ok = BuildAreaFile(Filename, pArea, Size);
  } else
#endif
      if (FruFieldsEditing()) {
    Ok = EditAreaFile(Filename, pArea, Size);
  } else if (Check) {
    FruImageProblem_T Problem;
    Ok = CheckFruImage(pArea, Size, &Problem);
    PrintCheckLine(Ok);
    if (Ok)
      ReportCheckWarnings(Filename, &Problem);
    else
      ReportCheckFailure(Filename, &Problem);
  }
  free(pArea);
  FruFieldsPrintShown();
  return Ok ? VUDARIDO_EXIT_OK : VUDARIDO_EXIT_FAILED;
}

/* The whole run on an area file, no BMC and no port access: the file is the
   FRU area, held for the whole run under the lock a --sim run takes on it,
   so that two runs on one file never lose an edit. Returns the exit status. */
static int RunOnAreaFile(const char *Filename, BOOL Check) {
  InterfaceLockError_T Lock;
  int Status = VUDARIDO_EXIT_FAILED;
  /* SIGINT, SIGTERM and SIGHUP end it as they end the other runs: with the
     failure line and status 1, no temporary file left. */
  InterruptInstall();
  if (!InterfaceLockTake(Filename, 0, 0, &Lock)) {
    ReportAreaFileLockFailure(Filename, &Lock);
  } else {
    Status = EditOrCheckAreaFile(Filename, Check);
    if (Status == VUDARIDO_EXIT_OK && InterruptSignal() != 0 && !FruFieldsEditing()) {
      ReportAreaFileInterrupted(InterruptSignal(), Filename, AREA_FILE_ONLY_READ);
      Status = VUDARIDO_EXIT_FAILED;
    }
    InterfaceLockRelease();
  }
  InterruptRemove();
  return Status;
}

/* ----------------------------------------------------------------------- */
/* Before the first request and after the last                             */

/* Whether the run writes a whole image: -i's, or the one --from makes. */
static BOOL GivesImage(const Plan_T *pPlan) {
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  return pPlan->ImagePath[0] != 0 || pPlan->FromPath[0] != 0;
#else
  return pPlan->ImagePath[0] != 0;
#endif
}

/* Lines the tool carries out as given, but that cost the user data:
   said on standard error before anything is sent. */
static void WarnAboutPlan(const Plan_T *pPlan) {
  if (pPlan->ImagePath[0] == 0)
    return;
  if (pPlan->BackupPath[0] != 0 && SameFile(pPlan->BackupPath, pPlan->ImagePath))
    ReportSameFileWarning(pPlan->ImagePath);
  if (pPlan->BackupGiven && pPlan->BackupPath[0] == 0)
    ReportNoBackupWarning();
}

int StepsBegin(const Plan_T *pPlan) {
  INT16 k;
  m_Plan = *pPlan;
  AreaWriteSetDryRun(pPlan->DryRun);
  AreaWriteSetAutoSize(pPlan->WriteSizeAuto);
  TraceSetOn(pPlan->Trace);
  ReasonsSetQuiet(pPlan->Quiet);
  for (k = 0; k < pPlan->SetCount; k++)
    if (!FruFieldsAddSet(pPlan->Sets[k], pPlan->Clears[k])) { /* the plan holds at most as many */
      ReportOutOfMemory("--clear");
      PrintResultLine(RESULT_EDIT_REFUSED);
      return VUDARIDO_EXIT_FAILED;
    }
  if (pPlan->Print)
    FruFieldsSetPrint(pPlan->Json);
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  DescriptionsSet(pPlan->ApplyPath[0] != 0 ? pPlan->ApplyPath : NULL,
                  pPlan->FromPath[0] != 0 ? pPlan->FromPath : NULL, pPlan->Repair, pPlan->DryRun);
#endif
  if (!FruFieldsPrepare()) {
    PrintResultLine(RESULT_EDIT_REFUSED);
    return VUDARIDO_EXIT_FAILED;
  }
  if (pPlan->AreaFilePath[0] != 0)
    return RunOnAreaFile(pPlan->AreaFilePath, pPlan->Check);
  if (!GivesImage(pPlan) && !FruFieldsEditing() &&
      (pPlan->SkipUnchanged || pPlan->Check || pPlan->WriteSize != 0 || pPlan->UndoOnFailure ||
       (pPlan->Verify && pPlan->BackupPath[0] == 0)))
    ReportIdleOptions();
  if (pPlan->DryRun && !GivesImage(pPlan) && !FruFieldsEditing())
    ReportIdleDryRun();
  WarnAboutPlan(pPlan);
  if (FruFieldsEditing()) { /* an edit is always checked and verified */
    m_Plan.Check = 1;
    m_Plan.Verify = 1;
  }

  /* From here on SIGINT, SIGTERM and SIGHUP stop the run between requests. */
  InterruptInstall();
  /* A transport that cannot be opened (another run holds the interface
     past the wait, say) leaves the query unsent: the run says so on
     standard output, as when the BMC does not answer it. */
  if (!TransportOpen(pPlan->Transport, pPlan->pTransportSettings)) {
    InterruptRemove();
    PrintResultLine(RESULT_QUERY_FAILED);
    return VUDARIDO_EXIT_FAILED;
  }
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
  /* From the open on (a password typed, a lock waited for, are not the
     BMC's time). */
  TransportSetDeadline(pPlan->Timeout);
#endif
  return STEPS_GO;
}

int StepsEnd(int Status) {
  FruFieldsPrintShown();
  FlushStandardOutput();
  if (!TransportClose())
    Status = VUDARIDO_EXIT_FAILED;
  free(m_pWrittenImage);
  m_pWrittenImage = NULL;
  m_WrittenSize = 0;
  InterruptRemove();
  return Status;
}

INT16 StepStoreFile(const char *Filename, const BYTE *pData, WORD Size) {
  FileWriteError_T Error;
  INT16 Written = WriteWholeFile(Filename, pData, Size, &Error);
  ReportSaveNotes(Filename, &Error);
  if (!Written) {
    ReportSaveFailure(Filename, &Error);
    return 0;
  }
  return 1;
}

BOOL StepsOnlyAsk(void) {
  return m_Plan.BackupPath[0] == 0 && !GivesImage(&m_Plan) && !FruFieldsEditing() &&
         !FruFieldsPrinting();
}

/* ----------------------------------------------------------------------- */
/* The save and update steps                                               */

/* With --verify the area is read a second time before the file is touched,
   so that a read that cannot be trusted never replaces a good backup. */
INT16 StepReadArea(LPBYTE pArea, WORD Size) {
  if (!ReadFruArea(&m_AreaReader, pArea, Size, "Reading FRU area"))
    return 0;
  if (m_Plan.Verify && !VerifyFruArea(&m_AreaReader, pArea, Size, VERIFY_SAVED))
    return 0;
  m_AreaRead = 1;
  FruFieldsShow(pArea, Size);
  return 1;
}

/* --undo-on-failure, after a write of pNew over the area that held pOld
   failed (*pFailed): where the write may have changed the area (pieces
   written, or a piece that failed after it was sent), the old bytes go back
   where they differ from the new, and are read back; standard error says
   whether the area is back to what it was. A piece the BMC refused with a
   completion code before any was written changed nothing. */
static void UndoFailedWrite(const BYTE *pOld, const BYTE *pNew, const PieceTally_T *pFailed) {
#if !BUILD_HAS(BUILDS_WITH_UNDO)
  (void)pOld, (void)pNew, (void)pFailed; /* the DOS build refuses --undo-on-failure */
#else
  PieceTally_T Undo;
  INT16 Undone;
  if (!m_Plan.UndoOnFailure || pFailed->Reached == 0 ||
      (pFailed->Written == 0 && g_Session.LastRequest.Kind == FRU_FAIL_COMPLETION))
    return;
  if (InterruptSignal() != 0) {
    ReportUndo(-1, pFailed->Reached, 0);
    return;
  }
  Undo.Written = 0;
  Undone = WriteFruPieces(pOld, pFailed->Reached, pNew, pFailed->PieceSize, &Undo) &&
           VerifyFruArea(&m_AreaReader, pOld, pFailed->Reached, VERIFY_UNDONE);
  ReportUndo(Undone, pFailed->Reached, Undo.Written);
#endif
}

/* Keeps a copy of the image just written for --verify, which runs after the
   step's result line. */
static void KeepWrittenImage(const BYTE *pImage, DWORD Size) {
  m_pWrittenImage = (LPBYTE)malloc(Size);
  if (m_pWrittenImage != NULL) {
    memcpy(m_pWrittenImage, pImage, Size);
    m_WrittenSize = Size;
  }
}

INT16 StepWriteImage(const char *ImagePath, LPBYTE pImage, DWORD Size, LPBYTE pArea,
                     WORD AreaSize) {
  FruImageProblem_T Problem;
  PieceTally_T Tally;
  if (FruFieldsEditing() && (pImage = FruFieldsEditImage(pImage, Size, AreaSize, &Size)) == NULL)
    return 0;
  FruFieldsShow(pImage, Size);

  if (m_Plan.Check) {
    BOOL Passed = CheckFruImage(pImage, Size, &Problem);
    PrintCheckLine(Passed);
    if (!Passed) {
      ReportCheckFailure(ImagePath, &Problem);
      return 0;
    }
    ReportCheckWarnings(ImagePath, &Problem);
  }

  /* Skipping and the undo need the area as it is, and a dry run reads it
     as a test of the BMC's answers; the save step may have read it. */
  if ((m_Plan.SkipUnchanged || m_Plan.DryRun || m_Plan.UndoOnFailure) && !m_AreaRead &&
      !ReadFruArea(&m_AreaReader, pArea, Size, "Reading FRU area"))
    return 0;
  if (m_Plan.DryRun) {
    (void)WriteFruPieces(pImage, Size, m_Plan.SkipUnchanged ? pArea : NULL, PieceSize(),
                         &m_DryTally); /* sends nothing */
    return 1;
  }
  if (!WriteFruPieces(pImage, Size, m_Plan.SkipUnchanged ? pArea : NULL, PieceSize(), &Tally)) {
    UndoFailedWrite(pArea, pImage, &Tally);
    return 0;
  }
  if (m_Plan.SkipUnchanged)
    ReportPiecesWritten(Tally.Written, Tally.Skipped);

  if (m_Plan.Verify)
    KeepWrittenImage(pImage, Size);
  return 1;
}

#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
INT16 StepWriteDescribedImage(LPBYTE pArea, WORD AreaSize) {
  DWORD Size;
  const BYTE *pBuilt = DescriptionsBuild(AreaSize, 0, &Size);
  if (pBuilt == NULL) {
    PrintResultLine(RESULT_EDIT_REFUSED);
    return 0;
  }
  LPBYTE pImage = (LPBYTE)malloc(Size);
  if (pImage == NULL) {
    ReportOutOfMemory("the image made");
    return 0;
  }
  memcpy(pImage, pBuilt, Size);
  INT16 Written = StepWriteImage(DescriptionsFromName(), pImage, Size, pArea, AreaSize);
  free(pImage);
  return Written;
}
#endif

BOOL StepsVerifying(void) { return m_Plan.Verify; }

INT16 StepVerifyWritten(void) {
  if (m_pWrittenImage == NULL) {
    ReportOutOfMemory("the verification");
    return 0;
  }
  return VerifyFruArea(&m_AreaReader, m_pWrittenImage, m_WrittenSize, VERIFY_WRITTEN);
}

/* ----------------------------------------------------------------------- */
/* The edit in place and the print                                         */

/* --set without -i: the area (as read already by the save step, else read
   now), the edits, the check of the result, the pieces that changed, their
   verification, each with its result line. The area is read twice either
   way (the save step's read is doubled by the --verify an edit implies): a
   piece holds bytes the edit does not touch, and one read wrongly would be
   written back as read. Just before the first write the pieces to be
   replaced are read once more: a run of another host (which no lock keeps
   out) may have written them meanwhile, and writing them now would lose
   its edit. The verification reads only the pieces written: the rest of
   the area may be that other run's. */
static INT16 EditArea(LPBYTE pArea, WORD AreaSize) {
  DWORD Size;
  PieceTally_T Tally;
  if (!m_AreaRead && (!ReadFruArea(&m_AreaReader, pArea, AreaSize, "Reading FRU area") ||
                      !VerifyFruArea(&m_AreaReader, pArea, AreaSize, VERIFY_TO_EDIT))) {
    PrintResultLine(RESULT_UPDATE_FAILED);
    return 0;
  }
  FruFieldsShow(pArea, AreaSize);
  LPBYTE pNew = FruFieldsEdit(pArea, AreaSize, AreaSize, &Size);
  PrintEditedCheckLine("the edited FRU area", pNew, Size);
  if (pNew == NULL)
    return 0;
  if (DryRunPieces(pNew, Size, pArea))
    return 1;
  if (!VerifyFruPieces(&m_AreaReader, pArea, Size, pNew, pArea, PieceSize(), VERIFY_UNCHANGED)) {
    PrintResultLine(RESULT_UPDATE_FAILED);
    return 0;
  }
  if (!WriteFruPieces(pNew, Size, pArea, PieceSize(), &Tally)) {
    UndoFailedWrite(pArea, pNew, &Tally);
    PrintResultLine(RESULT_UPDATE_FAILED);
    return 0;
  }
  ReportPiecesWritten(Tally.Written, Tally.Skipped);
  PrintResultLine(RESULT_UPDATED);
  FruFieldsShow(pNew, Size);
  return EndWrite(
      VerifyFruPieces(&m_AreaReader, pNew, Size, pNew, pArea, PieceSize(), VERIFY_WRITTEN));
}

INT16 StepEditOrPrint(LPBYTE pArea, WORD AreaSize) {
  if (GivesImage(&m_Plan))
    return 1;
  if (FruFieldsEditing())
    return EditArea(pArea, AreaSize);
  if (m_Plan.BackupPath[0] == 0 && FruFieldsPrinting()) {
    if (!ReadFruArea(&m_AreaReader, pArea, AreaSize, "Reading FRU area"))
      return 0;
    FruFieldsShow(pArea, AreaSize);
  }
  return 1;
}
