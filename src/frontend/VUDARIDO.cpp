#include "frontend/VUDARIDO.h"
#include "builds.h"

#include "builds.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "box/box.h"
#include "frontend/help_text.h"
#include "frontend/plan.h"
#include "frontend/version.h"
#include "fru/fru_fields.h"
#include "platform/file_write.h"
#include "reports/box_report.h"
#include "reports/reasons.h"
#include "reports/result_lines.h"
#include "reports/run_report.h"
#include "steps/FRUFILE.h"
#include "steps/steps.h"
#include "transports/FRU.h"
#include "transports/kcs/KCS.h"

FruInvAreaInfoResStruc_T m_FruInvAreaInfoRes;
WORD m_FruSize = 0;
LPBYTE m_pOldFruData = NULL;

void VudaridoReset(void) {
  KcsReset();
  FruReset();
  FruFileReset();
  free(m_pOldFruData);
  m_pOldFruData = NULL;
  memset(&m_FruInvAreaInfoRes, 0, sizeof(m_FruInvAreaInfoRes));
  m_FruSize = 0;
  StepsReset();
#if BUILD_HAS(BUILDS_WITH_BOX)
  BoxReset();
#endif
  FruFieldsReset();
  RunReportReset();
  ReasonsReset();
}

#define VERSION_LINE "VUDARIDO FRU Inventory Area Utility, Version " VUDARIDO_VERSION "\n"

static void PrintVersionLine(void) { printf(VERSION_LINE); }

/* The banner is a defined text: on standard error under --json. */
void PrintCopyRight(void) {
  PrintDefinedText(VERSION_LINE);
  PrintDefinedText("Copyright (c) 2026 The VUDARIDO Authors\n");
  PrintDefinedText("\n");
}

static void PrintUsageLine(void) {
  printf("  Usage: VUDARIDO [-i INFILE] [-o OUTFILE] [-p1 BASE_PORT] [-p2 CMD_PORT] [-d "
         "FRU_DEVICE]\n");
}

static void PrintSwitchList(void) {
  printf("    INFILE     -  Binary input file containing FRU data to flash\n");
  printf("    OUTFILE    -  Binary output file to save the FRU data to\n");
  printf("    BASE_PORT  -  KCS base port in hexadecimal (example: CA2)\n");
  printf("    CMD_PORT   -  KCS cmd/status port in hexadecimal (example: CA3)\n");
  printf("    FRU_DEVICE -  FRU storage device number in hexadecimal (example: 0)\n");
}

void PrintUsage(void) {
  PrintUsageLine();
  printf("\n");
  PrintSwitchList();
}

/* --help: the usage line with every option, the switches, the options. */
static void PrintHelp(void) {
  PrintUsageLine();
  PrintHelpUsageOptions();
  PrintSwitchList();
  /* The text is longer than a stdio buffer: flushed in two parts, so that a
     write that fails (a full disk) is seen with its cause. */
  FlushStandardOutput();
  PrintHelpOptions();
}

/* A refused command line: the misuse line where a switch was recognised,
   the usage text, then why on standard error. */
static int RefuseCommandLine(INT16 Verdict, const PlanRefusal_T *pRefusal) {
  if (Verdict == PLAN_SWITCH_REFUSED)
    PrintMisuseLine(pRefusal->Name);
  PrintUsage();
  if (Verdict == PLAN_SWITCH_REFUSED)
    ReportSwitchRefused(pRefusal->Name, pRefusal->ValueKind, pRefusal->Verdict, pRefusal->Arg,
                        pRefusal->Value);
  else if (Verdict == PLAN_ARGUMENT_REFUSED)
    ReportUnknownArgument(pRefusal->Arg, pRefusal->Hint);
  else if (Verdict == PLAN_TOO_MANY_ARGUMENTS)
    ReportTooManyArguments(MAX_ARGUMENTS);
  else
    ReportAreaFileAlone();
  return VUDARIDO_EXIT_USAGE;
}

/* ----------------------------------------------------------------------- */
/* The save and update procedures                                          */

INT16 WriteFruToFile(const char *Filename, LPBYTE pMem, WORD FruSize) {
  return StepStoreFile(Filename, pMem, FruSize);
}

/* The save step: the whole area into m_pOldFruData, then into the file. */
static INT16 SaveFruArea(const char *Filename) {
  if (!StepReadArea(m_pOldFruData, m_FruSize))
    return 0;
  return WriteFruToFile(Filename, m_pOldFruData, m_FruSize);
}

INT16 WriteFileToFru(const char *Filename) {
  LPBYTE pFileData;
  DWORD FileSize;
  INT16 Written;

  pFileData = OpenReadFruFile(Filename, m_FruSize);
  FileSize = GetFruFileSize();
  if (pFileData == NULL && GetFruFileStatus() != FRUFILE_TOO_LARGE) {
    ReportLoadFailure(Filename);
    CloseFruFile();
    return 0;
  }
  if (pFileData == NULL || FileSize > m_FruSize) {
    PrintResultLine(RESULT_TOO_LARGE);
    ReportImageTooLarge(Filename, FileSize, m_FruSize);
    CloseFruFile();
    return 0;
  }
  Written = StepWriteImage(Filename, pFileData, FileSize, m_pOldFruData, m_FruSize);
  CloseFruFile();
  return Written;
}

/* ----------------------------------------------------------------------- */
/* The run                                                                 */

/* Writes the settings, once, after the whole command line was accepted:
   the ports into the KCS module's globals, the device into FRU_DEVICE_NUM,
   the controller behind the BMC into the session; a switch not given leaves
   the compiled-in default. */
static void ApplySettings(const Plan_T *pPlan) {
  if (pPlan->DataPortText[0] != 0) {
    KCS_BASE_ADDRESS = pPlan->DataPort;
    KCS_BMC_DATA = KCS_BASE_ADDRESS;
  }
  if (pPlan->CmdPortText[0] != 0) {
    KCS_CMD_STATUS_ADDRESS = pPlan->CmdPort;
    KCS_BMC_CMD_STATUS = KCS_CMD_STATUS_ADDRESS;
  }
  if (pPlan->DeviceText[0] != 0)
    FRU_DEVICE_NUM = pPlan->Device;
  if (pPlan->ControllerText[0] != 0)
    FruSetTarget(pPlan->Controller, pPlan->Channel, 0);
}

/* Query, area buffer, save step, update step, then the edit or print. Returns
   the exit status. */
static int RunSteps(const Plan_T *pPlan) {
  if (!GetFruInventoryAreaInfo(&m_FruInvAreaInfoRes)) {
    PrintResultLine(RESULT_QUERY_FAILED);
    ReportRequestFailure();
    return VUDARIDO_EXIT_FAILED;
  }
  m_FruSize = (WORD)(m_FruInvAreaInfoRes.FruSizeMSB * 256 + m_FruInvAreaInfoRes.FruSizeLSB);
  if (m_FruSize == 0) {
    PrintResultLine(RESULT_ZERO_SIZE);
    return VUDARIDO_EXIT_FAILED;
  }
  if (StepsOnlyAsk())
    ReportAreaSize(FRU_DEVICE_NUM, m_FruSize, m_FruInvAreaInfoRes.AccessMethod);
  m_pOldFruData = (LPBYTE)malloc(m_FruSize);
  if (m_pOldFruData == NULL) {
    PrintResultLine(RESULT_OUT_OF_MEMORY);
    return VUDARIDO_EXIT_FAILED;
  }

  /* The save step runs first, so a backup holds the area from before any
     update of the same run. */
  if (pPlan->BackupPath[0] != 0) {
    if (!SaveFruArea(pPlan->BackupPath)) {
      PrintResultLine(RESULT_SAVE_FAILED);
      return VUDARIDO_EXIT_FAILED;
    }
    PrintResultLine(RESULT_SAVED);
  }
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (pPlan->ImagePath[0] != 0 || pPlan->FromPath[0] != 0) {
    /* --from makes the image that -i would load. */
    if (pPlan->FromPath[0] != 0 ? !StepWriteDescribedImage(m_pOldFruData, m_FruSize)
                                : !WriteFileToFru(pPlan->ImagePath)) {
#else
  if (pPlan->ImagePath[0] != 0) {
    if (!WriteFileToFru(pPlan->ImagePath)) {
#endif
      PrintResultLine(RESULT_UPDATE_FAILED);
      return VUDARIDO_EXIT_FAILED;
    }
    if (StepsDryRun()) {
      StepDryRunLine();
      return VUDARIDO_EXIT_OK;
    }
    PrintResultLine(RESULT_UPDATED);
    if (StepsVerifying()) {
      if (!StepVerifyWritten()) {
        PrintResultLine(RESULT_VERIFY_FAILED);
        return VUDARIDO_EXIT_FAILED;
      }
      PrintResultLine(RESULT_VERIFIED);
    }
  }
  if (!StepEditOrPrint(m_pOldFruData, m_FruSize))
    return VUDARIDO_EXIT_FAILED;
  return VUDARIDO_EXIT_OK;
}

/* The end of every run whose command line was accepted: under --json its
   one document, with what the run showed of the FRU, or the devices of
   --list and --all. Returns Status. */
static int FinishRun(const Plan_T *pPlan, int Status) {
  DWORD Size;
  const BYTE *pShown = FruFieldsShown(&Size);
#if BUILD_HAS(BUILDS_WITH_BOX)
  if (pPlan->List || pPlan->All) {
    RunReportPrintMembers(Status, BoxPrintJsonMembers);
    return Status;
  }
#else
  (void)pPlan;
#endif
  RunReportPrint(Status, pShown, Size);
  return Status;
}

int VudaridoMain(int argc, char **argv) {
  Plan_T Plan;
  PlanRefusal_T Refusal;
  INT16 Verdict;
  int Status;

  VudaridoReset();
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    PrintVersionLine();
    return VUDARIDO_EXIT_OK;
  }
  /* Parsing prints nothing: the banner that opens every run follows it, so
     that --json can send it to standard error. */
  Verdict = ParsePlan(argc, argv, &Plan, &Refusal);
  if (Verdict == PLAN_OK && !Plan.Help && !Plan.Version)
    RunReportBegin(Plan.Json, Plan.DryRun);
  PrintCopyRight();
  if (Verdict != PLAN_OK && Verdict != PLAN_AREA_FILE_NOT_ALONE)
    return RefuseCommandLine(Verdict, &Refusal);
  if (Plan.Help) {
    PrintHelp();
    return VUDARIDO_EXIT_OK;
  }
  if (Plan.Version)
    return VUDARIDO_EXIT_OK; /* the banner's first line said it */
  if (Verdict != PLAN_OK)
    return RefuseCommandLine(Verdict, &Refusal);

  ApplySettings(&Plan);
  Status = StepsBegin(&Plan);
  if (Status == STEPS_GO) {
#if BUILD_HAS(BUILDS_WITH_BOX)
    if (Plan.List || Plan.All)
      Status = BoxRun(&Plan);
    else
#endif
      Status = RunSteps(&Plan);
    Status = StepsEnd(Status);
  }
  free(m_pOldFruData);
  m_pOldFruData = NULL;
  return FinishRun(&Plan, Status);
}
