#include "VUDARIDO.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "FRU.h"
#include "FRUFILE.h"
#include "KCS.h"
#include "area_read.h"
#include "area_verify.h"
#include "area_write.h"
#include "fru_fields.h"
#include "fru_image_check.h"
#include "help_text.h"
#include "platform/backend.h"
#include "platform/file_open.h"
#include "platform/file_write.h"
#include "platform/signals.h"
#include "platform/linux_ipmi_dev.h"
#include "reasons.h"
#include "switch_values.h"
#include "transport_choice.h"
#include "version.h"

FruInvAreaInfoResStruc_T m_FruInvAreaInfoRes;
WORD m_FruSize = 0;
LPBYTE m_pOldFruData = NULL;

/* The text fields of the command line; an empty field means "not given". */
typedef struct CommandLine_T {
  char ReadFilename[FILENAME_FIELD];
  char WriteFilename[FILENAME_FIELD];
  char BasePort[VALUE_FIELD];
  char CmdStatusPort[VALUE_FIELD];
  char FruDeviceNum[VALUE_FIELD];
  char SimFilename[FILENAME_FIELD];
  BOOL ReadSwitchGiven;              /* -o was given, perhaps with an empty name (no backup) */
  char AreaFilename[FILENAME_FIELD]; /* --file: the file is the FRU area */
} CommandLine_T;

/* Options of our own, all spelled with "--". */
typedef struct Options_T {
  BOOL Check;         /* check the image's FRU format before any write */
  BOOL SkipUnchanged; /* write only the pieces that differ */
  BOOL Verify;        /* read the area again after the save, the image's range after the update */
  BYTE WriteSize;     /* largest Write FRU Data piece; 0: not given (64) */
  BOOL Kernel;        /* the requests go through the kernel's IPMI device */
  BOOL Help;
  BOOL Version;
} Options_T;
static Options_T m_Options;

static BOOL m_AreaRead = 0;           /* m_pOldFruData holds the whole area as read */
static LPBYTE m_pWrittenImage = NULL; /* the image just written, for --verify */
static DWORD m_WrittenSize = 0;

/* Frees the run's buffers; safe to call more than once. */
static void ReleaseRunBuffers(void) {
  free(m_pOldFruData);
  m_pOldFruData = NULL;
  free(m_pWrittenImage);
  m_pWrittenImage = NULL;
  m_WrittenSize = 0;
}

void VudaridoReset(void) {
  KcsReset();
  FruReset();
  FruFileReset();
  IpmiDevReset();
  ReleaseRunBuffers();
  memset(&m_FruInvAreaInfoRes, 0, sizeof(m_FruInvAreaInfoRes));
  m_FruSize = 0;
  memset(&m_Options, 0, sizeof(m_Options));
  m_AreaRead = 0;
  AreaReaderReset(&m_AreaReader);
  FruFieldsReset();
}

static void PrintVersionLine(void) {
  printf("VUDARIDO FRU Inventory Area Utility, Version " VUDARIDO_VERSION "\n");
}

void PrintCopyRight(void) {
  PrintVersionLine();
  printf("Copyright (c) 2026 The VUDARIDO Authors\n");
  printf("\n");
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
  PrintHelpOptions();
}

/* ----------------------------------------------------------------------- */
/* Command line                                                            */

enum { PARSE_OK = 0, PARSE_REFUSED };

/* What a switch fills or sets. */
enum SwitchTarget_E {
  TARGET_WRITE_FILE,
  TARGET_READ_FILE,
  TARGET_DEVICE,
  TARGET_BASE_PORT,
  TARGET_CMD_PORT,
  TARGET_SIM_FILE,
  TARGET_CHECK,
  TARGET_SKIP_UNCHANGED,
  TARGET_VERIFY,
  TARGET_WRITE_SIZE,
  TARGET_KERNEL,
  TARGET_PRINT,
  TARGET_JSON,
  TARGET_SET,
  TARGET_AREA_FILE,
  TARGET_HELP,
  TARGET_VERSION
};

typedef struct SwitchDef_T {
  const char *Name; /* "-i" also taken as "/i", in either case; "--sim" exactly */
  BYTE Target;      /* SwitchTarget_E */
  BYTE Value;       /* ValueKind_E */
} SwitchDef_T;

static const SwitchDef_T m_Switches[] = {
    {"-i", TARGET_WRITE_FILE, VALUE_FILENAME},
    {"-o", TARGET_READ_FILE, VALUE_FILENAME},
    {"-d", TARGET_DEVICE, VALUE_DEVICE},
    {"-p1", TARGET_BASE_PORT, VALUE_PORT},
    {"-p2", TARGET_CMD_PORT, VALUE_PORT},
    {"--sim", TARGET_SIM_FILE, VALUE_PATH},
    {"--check", TARGET_CHECK, VALUE_NONE},
    {"--skip-unchanged", TARGET_SKIP_UNCHANGED, VALUE_NONE},
    {"--verify", TARGET_VERIFY, VALUE_NONE},
    {"--write-size", TARGET_WRITE_SIZE, VALUE_PIECE},
    {"--kernel", TARGET_KERNEL, VALUE_NONE},
    {"--print", TARGET_PRINT, VALUE_NONE},
    {"--json", TARGET_JSON, VALUE_NONE},
    {"--set", TARGET_SET, VALUE_ASSIGNMENT},
    {"--file", TARGET_AREA_FILE, VALUE_PATH},
    {"--help", TARGET_HELP, VALUE_NONE},
    {"--version", TARGET_VERSION, VALUE_NONE},
};
enum { NUM_SWITCHES = sizeof(m_Switches) / sizeof(m_Switches[0]) };

/* The switch Arg names, or null. */
static const SwitchDef_T *FindSwitch(const char *Arg) {
  INT16 k;
  for (k = 0; k < NUM_SWITCHES; k++)
    if (SwitchNameMatches(m_Switches[k].Name, Arg))
      return &m_Switches[k];
  return NULL;
}

/* Whether the tool can act on Value for pSwitch; SWITCH_OK, or why not. */
static INT16 JudgeValue(const SwitchDef_T *pSwitch, const char *Value) {
  if (pSwitch->Value == VALUE_ASSIGNMENT)
    return strchr(Value, '=') == NULL ? SWITCH_NOT_ASSIGNMENT
           : FruFieldsSetsFull()      ? SWITCH_TOO_MANY
                                      : SWITCH_OK;
  return JudgeSwitchValue(pSwitch->Value, Value, NULL);
}

/* The field a switch's value goes into. */
static char *SwitchField(CommandLine_T *pCmd, BYTE Target) {
  switch (Target) {
  case TARGET_WRITE_FILE:
    return pCmd->WriteFilename;
  case TARGET_READ_FILE:
    return pCmd->ReadFilename;
  case TARGET_DEVICE:
    return pCmd->FruDeviceNum;
  case TARGET_BASE_PORT:
    return pCmd->BasePort;
  case TARGET_CMD_PORT:
    return pCmd->CmdStatusPort;
  case TARGET_AREA_FILE:
    return pCmd->AreaFilename;
  default:
    return pCmd->SimFilename;
  }
}

/* Sets what a switch stands for (Value: its accepted value, or null). */
static void SetOption(BYTE Target, const char *Value) {
  switch (Target) {
  case TARGET_CHECK:
    m_Options.Check = 1;
    break;
  case TARGET_SKIP_UNCHANGED:
    m_Options.SkipUnchanged = 1;
    break;
  case TARGET_VERIFY:
    m_Options.Verify = 1;
    break;
  case TARGET_WRITE_SIZE: {
    unsigned Piece = FRU_MAX_TRANSFER;
    (void)JudgeSwitchValue(VALUE_PIECE, Value, &Piece); /* accepted already */
    m_Options.WriteSize = (BYTE)Piece;
    break;
  }
  case TARGET_KERNEL:
    m_Options.Kernel = 1;
    break;
  case TARGET_PRINT:
  case TARGET_JSON:
    FruFieldsSetPrint(Target == TARGET_JSON);
    break;
  case TARGET_SET:
    (void)FruFieldsAddSet(Value); /* room was judged */
    break;
  case TARGET_HELP:
    m_Options.Help = 1;
    break;
  default:
    m_Options.Version = 1;
    break;
  }
}

/* A recognised switch refused: its misuse line, the usage text, then why on
   standard error. Arg is the switch as given, Value the next argument or null. */
static INT16 RefuseSwitch(const SwitchDef_T *pSwitch, INT16 Verdict, const char *Arg,
                          const char *Value) {
  printf("  ERROR: Incorrect usage for %s switch\n\n", pSwitch->Name);
  PrintUsage();
  ReportSwitchRefused(pSwitch->Name, pSwitch->Value, Verdict, Arg, Value);
  return PARSE_REFUSED;
}

/* An argument that names no switch (null: no argument at all): the usage
   text, then what it was. */
static INT16 RefuseArgument(const char *Arg) {
  PrintUsage();
  ReportUnknownArgument(Arg);
  return PARSE_REFUSED;
}

/* The two ports the line names (the defaults where a switch is missing) must
   differ: the data port and the command/status port are two registers. The
   switch blamed is -p2 when it was given, else -p1. */
static INT16 JudgePorts(const CommandLine_T *pCmd) {
  unsigned long Data = KCS_BMC_DATA, CmdStatus = KCS_BMC_CMD_STATUS;
  BOOL Blame2 = pCmd->CmdStatusPort[0] != 0;
  const SwitchDef_T *pSwitch;
  if (pCmd->BasePort[0] != 0)
    ParseHex(pCmd->BasePort, &Data);
  if (Blame2)
    ParseHex(pCmd->CmdStatusPort, &CmdStatus);
  if (Data != CmdStatus)
    return PARSE_OK;
  pSwitch = FindSwitch(Blame2 ? "-p2" : "-p1");
  return RefuseSwitch(pSwitch, SWITCH_SAME_PORT, pSwitch->Name,
                      Blame2 ? pCmd->CmdStatusPort : pCmd->BasePort);
}

/* Reads every argument into the fields and options; the first bad one prints
   the usage text (after its misuse line where the switch was recognised).
   --help and --version end the parse at once. */
static INT16 ParseArguments(int argc, char **argv, CommandLine_T *pCmd) {
  INT16 i = 1;

  if (argc < 2)
    return RefuseArgument(NULL);
  while (i < argc) {
    const char *Arg = argv[i];
    const SwitchDef_T *pSwitch = FindSwitch(Arg);
    INT16 Verdict;

    if (pSwitch == NULL)
      return RefuseArgument(Arg);
    if (strlen(Arg) != strlen(pSwitch->Name))
      return RefuseSwitch(pSwitch, SWITCH_TRAILING_TEXT, Arg, NULL);
    if (pSwitch->Value == VALUE_NONE) {
      SetOption(pSwitch->Target, NULL);
      if (m_Options.Help || m_Options.Version)
        return PARSE_OK;
      i++;
      continue;
    }
    if (i + 1 >= argc)
      return RefuseSwitch(pSwitch, SWITCH_NO_VALUE, Arg, NULL);
    Verdict = JudgeValue(pSwitch, argv[i + 1]);
    if (Verdict != SWITCH_OK)
      return RefuseSwitch(pSwitch, Verdict, Arg, argv[i + 1]);
    if (pSwitch->Value == VALUE_PIECE || pSwitch->Value == VALUE_ASSIGNMENT)
      SetOption(pSwitch->Target, argv[i + 1]);
    else
      strcpy(SwitchField(pCmd, pSwitch->Target), argv[i + 1]);
    if (pSwitch->Target == TARGET_READ_FILE)
      pCmd->ReadSwitchGiven = 1;
    i = (INT16)(i + 2);
  }
  /* With --kernel the ports are the kernel driver's business, and the BMC
     is the real one. */
  if (m_Options.Kernel) {
    const char *Other = pCmd->BasePort[0] != 0        ? "-p1"
                        : pCmd->CmdStatusPort[0] != 0 ? "-p2"
                        : pCmd->SimFilename[0] != 0   ? "--sim"
                                                      : NULL;
    if (Other != NULL)
      return RefuseSwitch(FindSwitch(Other), SWITCH_CONFLICT, Other,
                          SwitchField(pCmd, FindSwitch(Other)->Target));
  }
  return JudgePorts(pCmd);
}

/* Lines the design carries out as they are, but that cost the user data:
   said on standard error before anything is sent. */
static void WarnAboutCommandLine(const CommandLine_T *pCmd) {
  if (pCmd->WriteFilename[0] == 0)
    return;
  if (pCmd->ReadFilename[0] != 0 && SameFile(pCmd->ReadFilename, pCmd->WriteFilename))
    ReportSameFileWarning(pCmd->WriteFilename);
  if (pCmd->ReadSwitchGiven && pCmd->ReadFilename[0] == 0)
    ReportNoBackupWarning();
}

/* Writes the settings, once, after the whole command line was accepted. */
static void ApplySettings(const CommandLine_T *pCmd) {
  unsigned long Value;
  WORD tmp;
  if (pCmd->BasePort[0] != 0 && ParseHex(pCmd->BasePort, &Value)) {
    tmp = (WORD)Value;
    KCS_BASE_ADDRESS = tmp;
    KCS_BMC_DATA = KCS_BASE_ADDRESS;
  }
  if (pCmd->CmdStatusPort[0] != 0 && ParseHex(pCmd->CmdStatusPort, &Value)) {
    tmp = (WORD)Value;
    KCS_CMD_STATUS_ADDRESS = tmp;
    KCS_BMC_CMD_STATUS = KCS_CMD_STATUS_ADDRESS;
  }
  if (pCmd->FruDeviceNum[0] != 0 && ParseHex(pCmd->FruDeviceNum, &Value)) {
    tmp = (WORD)Value;
    FRU_DEVICE_NUM = (BYTE)(tmp & 0xFF);
  }
}

/* ----------------------------------------------------------------------- */
/* The save and update steps                                               */

INT16 WriteFruToFile(const char *Filename, LPBYTE pMem, WORD FruSize) {
  FileWriteError_T Error;
  if (!WriteWholeFile(Filename, pMem, FruSize, &Error)) {
    ReportSaveFailure(Filename, &Error);
    return 0;
  }
  return 1;
}

/* The save step: the whole area into m_pOldFruData, then into the file.
   With --verify the area is read a second time before the file is touched,
   so that a read that cannot be trusted never replaces a good backup. */
static INT16 SaveFruArea(const char *Filename) {
  if (!ReadFruArea(&m_AreaReader, m_pOldFruData, m_FruSize, "Reading FRU area"))
    return 0;
  if (m_Options.Verify && !VerifyFruArea(&m_AreaReader, m_pOldFruData, m_FruSize, VERIFY_SAVED))
    return 0;
  m_AreaRead = 1;
  FruFieldsShow(m_pOldFruData, m_FruSize);
  return WriteFruToFile(Filename, m_pOldFruData, m_FruSize);
}

/* The largest Write FRU Data piece of the run. */
static BYTE PieceSize(void) {
  return m_Options.WriteSize != 0 ? m_Options.WriteSize : (BYTE)FRU_MAX_TRANSFER;
}

static INT16 FailUpdate(void) {
  CloseFruFile();
  return 0;
}

/* Keeps a copy of the image just written for --verify, which runs after the
   step's result line. */
static void KeepWrittenImage(const BYTE *pFileData, DWORD FileSize) {
  m_pWrittenImage = (LPBYTE)malloc(FileSize);
  if (m_pWrittenImage != NULL) {
    memcpy(m_pWrittenImage, pFileData, FileSize);
    m_WrittenSize = FileSize;
  }
}

INT16 WriteFileToFru(const char *Filename) {
  LPBYTE pFileData;
  DWORD FileSize;
  FruImageProblem_T Problem;
  PieceTally_T Tally;

  pFileData = OpenReadFruFile(Filename, m_FruSize);
  FileSize = GetFruFileSize();
  if (pFileData == NULL && GetFruFileStatus() != FRUFILE_TOO_LARGE) {
    ReportLoadFailure(Filename);
    return FailUpdate();
  }
  if (pFileData == NULL || FileSize > m_FruSize) {
    printf("  ERROR: Filesize exceeds FRU Inventory Area size!\n");
    ReportImageTooLarge(Filename, FileSize, m_FruSize);
    return FailUpdate();
  }
  if (FruFieldsEditing() &&
      (pFileData = FruFieldsEditImage(pFileData, FileSize, m_FruSize, &FileSize)) == NULL)
    return FailUpdate();
  FruFieldsShow(pFileData, FileSize);

  if (m_Options.Check) {
    if (!CheckFruImage(pFileData, FileSize, &Problem)) {
      printf("  ERROR: FRU image format check failed!\n");
      ReportCheckFailure(Filename, &Problem);
      return FailUpdate();
    }
    printf("  FRU Image Format Check Passed!\n");
  }

  /* Skipping needs the area as it is; the save step may have read it. */
  if (m_Options.SkipUnchanged && !m_AreaRead &&
      !ReadFruArea(&m_AreaReader, m_pOldFruData, FileSize, "Reading FRU area"))
    return FailUpdate();
  if (!WriteFruPieces(pFileData, FileSize, m_Options.SkipUnchanged ? m_pOldFruData : NULL,
                      PieceSize(), &Tally))
    return FailUpdate();
  if (m_Options.SkipUnchanged)
    ReportPiecesWritten(Tally.Written, Tally.Skipped);

  if (m_Options.Verify)
    KeepWrittenImage(pFileData, FileSize);
  CloseFruFile();
  return 1;
}

static INT16 VerifyWrittenImage(void) {
  if (m_pWrittenImage == NULL) {
    ReportOutOfMemory("the verification");
    return 0;
  }
  return VerifyFruArea(&m_AreaReader, m_pWrittenImage, m_WrittenSize, VERIFY_WRITTEN);
}

/* ----------------------------------------------------------------------- */
/* The run                                                                 */

/* Query, area buffer, save step, update step. Returns the exit status. */
static int RunSteps(const CommandLine_T *pCmd) {
  if (!GetFruInventoryAreaInfo(&m_FruInvAreaInfoRes)) {
    printf("  ERROR: Get FRU Inventory Area Info Command FAILED!\n");
    ReportRequestFailure();
    return VUDARIDO_EXIT_FAILED;
  }
  m_FruSize = (WORD)(m_FruInvAreaInfoRes.FruSizeMSB * 256 + m_FruInvAreaInfoRes.FruSizeLSB);
  if (m_FruSize == 0) {
    printf("  ERROR: FRU Iventory Area size must not be zero!\n");
    return VUDARIDO_EXIT_FAILED;
  }
  if (pCmd->ReadFilename[0] == 0 && pCmd->WriteFilename[0] == 0 && !FruFieldsEditing() &&
      !FruFieldsPrinting())
    ReportAreaSize(FRU_DEVICE_NUM, m_FruSize, m_FruInvAreaInfoRes.AccessMethod);
  m_pOldFruData = (LPBYTE)malloc(m_FruSize);
  if (m_pOldFruData == NULL) {
    printf("  ERROR: Out of memory!\n");
    return VUDARIDO_EXIT_FAILED;
  }

  /* The save step runs first, so a backup holds the area from before any
     update of the same run. */
  if (pCmd->ReadFilename[0] != 0) {
    if (!SaveFruArea(pCmd->ReadFilename)) {
      printf("  ERROR: Writing FRU data to file!\n");
      return VUDARIDO_EXIT_FAILED;
    }
    printf("  FRU Repository File Created Successfully!\n");
  }
  if (pCmd->WriteFilename[0] != 0) {
    if (!WriteFileToFru(pCmd->WriteFilename)) {
      printf("  ERROR: Writing updating FRU data!\n");
      return VUDARIDO_EXIT_FAILED;
    }
    printf("  FRU Repository Updated Successfully!\n");
    if (m_Options.Verify) {
      if (!VerifyWrittenImage()) {
        printf("  ERROR: Verifying FRU data!\n");
        return VUDARIDO_EXIT_FAILED;
      }
      printf("  FRU Repository Verified Successfully!\n");
    }
  }
  /* --set without -i edits the area in place; --print alone reads it. */
  if (pCmd->WriteFilename[0] == 0 && FruFieldsEditing() &&
      !FruFieldsEditArea(&m_AreaReader, m_pOldFruData, m_FruSize, m_AreaRead, PieceSize()))
    return VUDARIDO_EXIT_FAILED;
  if (pCmd->WriteFilename[0] == 0 && pCmd->ReadFilename[0] == 0 && !FruFieldsEditing() &&
      FruFieldsPrinting() && !FruFieldsReadForPrint(&m_AreaReader, m_pOldFruData, m_FruSize))
    return VUDARIDO_EXIT_FAILED;
  return VUDARIDO_EXIT_OK;
}

/* --file goes without a BMC: no switch that needs one. */
static BOOL AreaFileAlone(const CommandLine_T *pCmd) {
  return pCmd->WriteFilename[0] == 0 && pCmd->ReadFilename[0] == 0 && pCmd->BasePort[0] == 0 &&
         pCmd->CmdStatusPort[0] == 0 && pCmd->FruDeviceNum[0] == 0 && pCmd->SimFilename[0] == 0 &&
         m_Options.WriteSize == 0 && !m_Options.Kernel;
}

int VudaridoMain(int argc, char **argv) {
  CommandLine_T Cmd;
  BackendResult_T Backend;
  const char *SimFile;
  int Status;

  VudaridoReset();
  memset(&Cmd, 0, sizeof(Cmd));
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    PrintVersionLine();
    return VUDARIDO_EXIT_OK;
  }
  PrintCopyRight();
  if (ParseArguments(argc, argv, &Cmd) != PARSE_OK)
    return VUDARIDO_EXIT_USAGE;
  if (m_Options.Help) {
    PrintHelp();
    return VUDARIDO_EXIT_OK;
  }
  if (m_Options.Version)
    return VUDARIDO_EXIT_OK; /* the banner's first line said it */
  if (Cmd.AreaFilename[0] != 0 && !AreaFileAlone(&Cmd)) {
    PrintUsage();
    ReportAreaFileAlone();
    return VUDARIDO_EXIT_USAGE;
  }
  if (!FruFieldsPrepare())
    return VUDARIDO_EXIT_FAILED;
  if (Cmd.AreaFilename[0] != 0)
    return FruFieldsRunOnFile(Cmd.AreaFilename, m_Options.Check);
  if (Cmd.WriteFilename[0] == 0 && !FruFieldsEditing() &&
      (m_Options.SkipUnchanged || m_Options.Check || m_Options.WriteSize != 0 ||
       (m_Options.Verify && Cmd.ReadFilename[0] == 0)))
    ReportIdleOptions();
  WarnAboutCommandLine(&Cmd);
  if (FruFieldsEditing()) { /* an edit is always checked and verified */
    m_Options.Check = 1;
    m_Options.Verify = 1;
  }

  ApplySettings(&Cmd);
  SimFile = Cmd.SimFilename[0] != 0 ? Cmd.SimFilename : NULL;
  /* From here on SIGINT, SIGTERM and SIGHUP stop the run between requests. */
  InterruptInstall();
  if (!BackendOpen(SimFile, KCS_BMC_DATA, &Backend)) {
    ReportBackendFailure(SimFile, &Backend);
    InterruptRemove();
    return VUDARIDO_EXIT_FAILED;
  }
  ChooseTransport(m_Options.Kernel);
  Status = RunSteps(&Cmd);
  FruFieldsPrintShown();
  fflush(stdout);
  if (!BackendClose(&Backend)) {
    ReportBackendFailure(SimFile, &Backend);
    Status = VUDARIDO_EXIT_FAILED;
  }
  IpmiDevClose();
  ReleaseRunBuffers();
  InterruptRemove();
  return Status;
}
