// The device list from the SDR repository, and the --list and --all runs.
#include "box/box.h"
#include "builds.h"

#if BUILD_HAS(BUILDS_WITH_BOX)

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/file_open.h"
#include "platform/file_write.h"
#include "platform/signals.h"
#include "reports/box_report.h"
#include "reports/exit_status.h"
#include "reports/reasons.h"
#include "reports/result_lines.h"
#include "steps/area_read.h"
#include "steps/area_verify.h"
#include "steps/steps.h"
#include "transports/FRU.h"

BoxList_T g_Box;

void BoxReset(void) {
  for (INT16 k = 0; k < g_Box.Count; k++)
    free(g_Box.Devices[k].pImage);
  memset(&g_Box, 0, sizeof g_Box);
}

/* Two descriptions of one device: the same controller, channel and FRU
   device ID (logical), or the same slave address on the same private bus
   behind it (physical). */
static BOOL SameDevice(const SdrLocator_T *a, const SdrLocator_T *b) {
  return a->Address == b->Address && a->Channel == b->Channel && a->Logical == b->Logical &&
         a->DeviceId == b->DeviceId && (a->Logical || a->PrivateBus == b->PrivateBus);
}

static void Found(const SdrLocator_T *pLocator, void *) {
  /* A controller that says it holds no FRU inventory names no device. */
  if (pLocator->RecordType == SDR_TYPE_MC_LOCATOR && !pLocator->FruInventory)
    return;
  for (INT16 k = 0; k < g_Box.Count; k++) {
    BoxDevice_T *pKnown = &g_Box.Devices[k];
    if (SameDevice(&pKnown->Where, pLocator)) {
      /* The BMC's device 0, listed before any record, takes the first
         record's name for it. */
      if (pKnown->Where.RecordType == 0)
        pKnown->Where = *pLocator;
      return;
    }
  }
  if (g_Box.Count == BOX_MAX_DEVICES) {
    g_Box.Dropped++;
    return;
  }
  g_Box.Devices[g_Box.Count++].Where = *pLocator;
}

void BoxFindDevices(void) {
  SdrLocator_T *pBmc;
  BoxReset();
  pBmc = &g_Box.Devices[g_Box.Count++].Where;
  pBmc->Address = BMC_SLAVE_ADDR;
  pBmc->Logical = 1;
  (void)SdrWalkRepository(&g_Box.Walk, Found, NULL);
}

BOOL BoxBackupIsDirectory(const char *Path) {
  size_t n = strlen(Path);
  return (n > 0 && (Path[n - 1] == '/' || Path[n - 1] == '\\')) ||
         FileKind(Path) == FILE_KIND_DIRECTORY;
}

INT16 BoxBackupName(const char *Dir, const BoxDevice_T *pDevice, char *pOut, WORD Capacity) {
  size_t n = strlen(Dir);
  const char *Slash = n > 0 && (Dir[n - 1] == '/' || Dir[n - 1] == '\\') ? "" : "/";
  char Channel[8] = "";
  int Written;
  if (pDevice->Where.Channel != 0)
    snprintf(Channel, sizeof Channel, "ch%u-", (unsigned)pDevice->Where.Channel);
  Written = snprintf(pOut, Capacity, "%s%sfru-%s%02x-%02x.bin", Dir, Slash, Channel,
                     (unsigned)pDevice->Where.Address, (unsigned)pDevice->Where.DeviceId);
  return Written > 0 && Written < (int)Capacity;
}

/* The readers of the run, one per controller: a controller behind a bridge
   may take smaller pieces than the BMC, and each learns its own. One behind
   the BMC starts with pieces that fit one IPMB message (FruTransferLimit):
   a BMC may lose a longer answer rather than refuse the request, and a lost
   answer costs the whole wait. */
enum { BOX_READERS = 8 };
static struct {
  BYTE Address;
  AreaReader_T Reader;
} m_Readers[BOX_READERS];
static INT16 m_ReaderCount;

static AreaReader_T *ReaderFor(BYTE Address) {
  for (INT16 k = 0; k < m_ReaderCount; k++)
    if (m_Readers[k].Address == Address)
      return &m_Readers[k].Reader;
  if (m_ReaderCount == BOX_READERS)
    m_ReaderCount = BOX_READERS - 1; /* the last slot serves the rest */
  m_Readers[m_ReaderCount].Address = Address;
  AreaReaderReset(&m_Readers[m_ReaderCount].Reader);
  if (Address != BMC_SLAVE_ADDR)
    m_Readers[m_ReaderCount].Reader.Piece = FRU_BRIDGED_TRANSFER;
  return &m_Readers[m_ReaderCount++].Reader;
}

/* Points the FRU requests at the device. */
static void Aim(const BoxDevice_T *pDevice) {
  FruSetTarget(pDevice->Where.Address, pDevice->Where.Channel, pDevice->Where.Lun);
  FRU_DEVICE_NUM = pDevice->Where.DeviceId;
}

/* Marks the device failed with the reason just printed. */
static void Failed(BoxDevice_T *pDevice) {
  pDevice->State = BOX_FAILED;
  snprintf(pDevice->Reason, sizeof pDevice->Reason, "%s", ReasonsLatest());
}

/* Get FRU Inventory Area Info for the device: 1, or 0 after its reason. */
static INT16 AskSize(BoxDevice_T *pDevice) {
  FruInvAreaInfoResStruc_T Info;
  if (!pDevice->Where.Logical) {
    pDevice->State = BOX_NOT_READABLE;
    BoxDescribeNotReadable(pDevice, pDevice->Reason, sizeof pDevice->Reason);
    return 0;
  }
  Aim(pDevice);
  if (!GetFruInventoryAreaInfo(&Info)) {
    ReportRequestFailure();
    Failed(pDevice);
    return 0;
  }
  pDevice->AreaSize = (WORD)(Info.FruSizeLSB | (Info.FruSizeMSB << 8));
  pDevice->AccessMethod = Info.AccessMethod;
  if (pDevice->AreaSize == 0) {
    ReportBoxZeroSize(pDevice);
    Failed(pDevice);
    return 0;
  }
  pDevice->State = BOX_ANSWERED;
  return 1;
}

/* --all: one device read, then printed, kept for the document or saved. */
static INT16 ReadDevice(const Plan_T *pPlan, BoxDevice_T *pDevice) {
  AreaReader_T *pReader;
  LPBYTE pArea;
  if (!AskSize(pDevice)) {
    if (pDevice->State != BOX_NOT_READABLE) {
      PrintResultLine(RESULT_QUERY_FAILED);
      return 0;
    }
    BoxNotReadLine(pDevice);
    return 1;
  }
  pArea = (LPBYTE)malloc(pDevice->AreaSize);
  if (pArea == NULL) {
    ReportOutOfMemory("the FRU area");
    Failed(pDevice);
    return 0;
  }
  pReader = ReaderFor(pDevice->Where.Address);
  if (!ReadFruArea(pReader, pArea, pDevice->AreaSize, "Reading FRU area") ||
      (pPlan->Verify && pPlan->BackupPath[0] != 0 &&
       !VerifyFruArea(pReader, pArea, pDevice->AreaSize, VERIFY_SAVED))) {
    Failed(pDevice);
    free(pArea);
    return 0;
  }
  if (pPlan->BackupPath[0] != 0) {
    if (!BoxBackupName(pPlan->BackupPath, pDevice, pDevice->File, sizeof pDevice->File)) {
      ReportBoxNameTooLong(pPlan->BackupPath);
      Failed(pDevice);
    } else if (!StepStoreFile(pDevice->File, pArea, pDevice->AreaSize)) {
      Failed(pDevice);
    }
    PrintResultLine(pDevice->State == BOX_FAILED ? RESULT_SAVE_FAILED : RESULT_SAVED);
  }
  if (pDevice->State == BOX_FAILED) {
    free(pArea);
    return 0;
  }
  pDevice->State = BOX_READ;
  if (pPlan->Json)
    pDevice->pImage = pArea; /* the document prints it at the end */
  else {
    if (pPlan->Print)
      BoxPrintImage(pArea, pDevice->AreaSize);
    free(pArea);
  }
  return 1;
}

int BoxRun(const Plan_T *pPlan) {
  BOOL AllWell = 1;
  m_ReaderCount = 0;
  BoxFindDevices();
  if (g_Box.Walk.Outcome != SDR_COMPLETE && g_Box.Walk.Outcome != SDR_NO_REPOSITORY) {
    ReportSdrWalk(&g_Box.Walk);
    AllWell = 0;
  }
  if (g_Box.Dropped != 0)
    ReportBoxDropped(g_Box.Dropped, BOX_MAX_DEVICES);
  BoxBeginList(&g_Box, pPlan->All);
  for (INT16 k = 0; k < g_Box.Count; k++) {
    BoxDevice_T *pDevice = &g_Box.Devices[k];
    if (InterruptSignal() != 0) {
      ReportBoxInterrupted(InterruptSignal(), k, g_Box.Count);
      AllWell = 0;
      break;
    }
    if (pPlan->All) {
      BoxDeviceHeading(pDevice);
      if (!ReadDevice(pPlan, pDevice))
        AllWell = 0;
    } else {
      (void)AskSize(pDevice);
      BoxListLine(pDevice);
    }
  }
  FruSetTarget(BMC_SLAVE_ADDR, 0, 0);
  FRU_DEVICE_NUM = 0;
  if (pPlan->All)
    BoxAllSummary(&g_Box);
  return AllWell ? VUDARIDO_EXIT_OK : VUDARIDO_EXIT_FAILED;
}

#endif
