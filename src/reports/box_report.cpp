#include "reports/box_report.h"
#include "builds.h"

#if BUILD_HAS(BUILDS_WITH_BOX)

#include <stdio.h>
#include <string.h>

#include "fru/fru_print.h"
#include "platform/signals.h"
#include "reports/reasons.h"
#include "reports/run_report.h"
#include "reports/text_out.h"
#include "transports/FRU.h"

/* The list's lines: on standard output, left out under --json. */
static FILE *ListOut(void) { return RunReportJson() ? NULL : RunReportLines(); }

/* "20h" or "20h ch 1": where a device's controller is. */
static const char *DeviceName(const BoxDevice_T *pDevice) {
  return pDevice->Where.Name[0] != 0 ? pDevice->Where.Name : "-";
}

void BoxBeginList(const BoxList_T *pList, BOOL All) {
  FILE *Out = ListOut();
  const SdrWalk_T *w = &pList->Walk;
  if (Out == NULL)
    return;
  if (w->Outcome == SDR_NO_REPOSITORY)
    fprintf(Out, "  FRU Devices: 1 (the BMC has no SDR repository: its FRU device 0 only)\n");
  else if (w->Outcome != SDR_COMPLETE)
    fprintf(Out, "  FRU Devices: %d (the SDR repository was read up to record 0x%04X only)\n",
            (int)pList->Count, (unsigned)w->RecordId);
  else
    fprintf(Out, "  FRU Devices: %d (SDR repository: %u records)\n", (int)pList->Count,
            (unsigned)w->Records);
  if (!All)
    fprintf(Out, "  ADDR  CH  ID  ENTITY  %-16s  AREA\n", "NAME");
}

/* The device's place: controller, channel, FRU device ID ("-" for a
   physical device), entity, name, padded for the table. */
static void PutPlace(FILE *Out, const BoxDevice_T *pDevice) {
  const SdrLocator_T *w = &pDevice->Where;
  char Id[8] = "-", Entity[12];
  if (w->Logical)
    snprintf(Id, sizeof Id, "%X", (unsigned)w->DeviceId);
  snprintf(Entity, sizeof Entity, "%u.%u", (unsigned)w->EntityId, (unsigned)w->EntityInstance);
  fprintf(Out, "  %02Xh   %-2u  %-2s  %-6s  ", (unsigned)w->Address, (unsigned)w->Channel, Id,
          Entity);
  PutEscaped(DeviceName(pDevice), Out);
  fprintf(Out, "%*s  ",
          (int)(16 - (strlen(DeviceName(pDevice)) < 16 ? strlen(DeviceName(pDevice)) : 16)), "");
}

void BoxListLine(const BoxDevice_T *pDevice) {
  FILE *Out = ListOut();
  if (Out == NULL)
    return;
  PutPlace(Out, pDevice);
  if (pDevice->State == BOX_ANSWERED)
    fprintf(Out, "%u bytes\n", (unsigned)pDevice->AreaSize);
  else {
    fputs("not read: ", Out);
    PutEscaped(pDevice->Reason, Out);
    fputc('\n', Out);
  }
}

void BoxDeviceHeading(const BoxDevice_T *pDevice) {
  FILE *Out = ListOut();
  const SdrLocator_T *w = &pDevice->Where;
  if (Out == NULL)
    return;
  if (w->Logical)
    fprintf(Out, "\n  FRU Device %X at %02Xh channel %u: ", (unsigned)w->DeviceId,
            (unsigned)w->Address, (unsigned)w->Channel);
  else
    fprintf(Out, "\n  FRU Device at slave address %02Xh behind %02Xh channel %u: ",
            (unsigned)w->DeviceId, (unsigned)w->Address, (unsigned)w->Channel);
  PutEscaped(DeviceName(pDevice), Out);
  fprintf(Out, " (entity %u.%u)\n", (unsigned)w->EntityId, (unsigned)w->EntityInstance);
}

void BoxNotReadLine(const BoxDevice_T *pDevice) {
  FILE *Out = ListOut();
  if (Out == NULL)
    return;
  fputs("  Not read: ", Out);
  PutEscaped(pDevice->Reason, Out);
  fputc('\n', Out);
}

void BoxPrintImage(const BYTE *pImage, WORD Size) {
  FlushStandardOutput();
  (void)PrintFruImage(pImage, Size, FRU_PRINT_TEXT);
}

void BoxAllSummary(const BoxList_T *pList) {
  FILE *Out = ListOut();
  INT16 Readable = 0, Read = 0;
  if (Out == NULL)
    return;
  for (INT16 k = 0; k < pList->Count; k++) {
    Readable += pList->Devices[k].State != BOX_NOT_READABLE;
    Read += pList->Devices[k].State == BOX_READ;
  }
  fprintf(Out, "\n  FRU Devices Read: %d of %d\n", (int)Read, (int)Readable);
}

void BoxDescribeNotReadable(const BoxDevice_T *pDevice, char *pOut, size_t Capacity) {
  snprintf(pOut, Capacity,
           "a physical FRU device (slave address %02Xh on private bus %u of the controller at "
           "%02Xh), which FRU commands do not reach",
           (unsigned)pDevice->Where.DeviceId, (unsigned)pDevice->Where.PrivateBus,
           (unsigned)pDevice->Where.Address);
}

void ReportBoxZeroSize(const BoxDevice_T *pDevice) {
  ReportFailure(ReasonOf(REASON_BMC_ANSWER), "FRU device %u at %02Xh: the area size is zero",
                (unsigned)pDevice->Where.DeviceId, (unsigned)pDevice->Where.Address);
}

void ReportBoxNameTooLong(const char *Dir) {
  ReportFailure(ReasonOf(REASON_FILE_SAVE), "-o %s: the backup's name would be too long", Dir);
}

void ReportSdrWalk(const SdrWalk_T *pWalk) {
  switch (pWalk->Outcome) {
  case SDR_REQUEST_FAILED:
  case SDR_SHORT_ANSWER:
    ReportRequestFailure();
    break;
  case SDR_LOOP:
    ReportFailure(ReasonOf(REASON_SDR),
                  "SDR record 0x%04X names record 0x%04X as the next, which was read already: the "
                  "chain loops, the list ends there",
                  (unsigned)pWalk->RecordId, (unsigned)pWalk->NextId);
    break;
  case SDR_BAD_LENGTH:
    ReportFailure(ReasonOf(REASON_SDR),
                  "SDR record 0x%04X: its length (%u bytes) does not hold a device locator, or "
                  "the BMC serves less; the list ends there",
                  (unsigned)pWalk->RecordId, (unsigned)pWalk->Length);
    break;
  case SDR_TOO_MANY:
    ReportFailure(ReasonOf(REASON_SDR),
                  "the SDR repository has more than %u records: the list ends at record 0x%04X",
                  (unsigned)SDR_MAX_RECORDS, (unsigned)pWalk->RecordId);
    break;
  case SDR_RESERVATION_LOST:
    ReportFailure(ReasonOf(REASON_SDR),
                  "SDR record 0x%04X: the BMC cancelled the reservation %u times while it was "
                  "read; the list ends there",
                  (unsigned)pWalk->RecordId, (unsigned)SDR_RESERVE_TRIES);
    break;
  case SDR_INTERRUPTED:
    ReportFailure(ReasonSignal(InterruptSignal()),
                  "stopped by %s while the SDR repository was read",
                  InterruptSignalName(InterruptSignal()));
    break;
  default:
    break;
  }
}

void ReportBoxDropped(INT16 Dropped, INT16 Kept) {
  ReportNote("the SDR repository names %d more FRU devices than the %d listed", (int)Dropped,
             (int)Kept);
}

void ReportBoxInterrupted(int Signal, INT16 Done, INT16 Count) {
  ReportFailure(ReasonSignal(Signal), "stopped by %s after %d of %d FRU devices",
                InterruptSignalName(Signal), (int)Done, (int)Count);
}

/* ----------------------------------------------------------------------- */
/* The document                                                            */

#if BUILD_HAS(BUILDS_WITH_JSON)

static const char *StateKey(BYTE State) {
  switch (State) {
  case BOX_ANSWERED:
    return "listed";
  case BOX_READ:
    return "read";
  case BOX_NOT_READABLE:
    return "not_readable";
  case BOX_FAILED:
    return "failed";
  default:
    return "not_asked";
  }
}

static const char *RecordKey(BYTE Type) {
  return Type == SDR_TYPE_FRU_LOCATOR  ? "fru_locator"
         : Type == SDR_TYPE_MC_LOCATOR ? "mc_locator"
                                       : "none";
}

static void PrintDevice(const BoxDevice_T *pDevice) {
  const SdrLocator_T *w = &pDevice->Where;
  printf("{\"address\": %u, \"channel\": %u, \"lun\": %u, ", (unsigned)w->Address,
         (unsigned)w->Channel, (unsigned)w->Lun);
  if (w->Logical)
    printf("\"id\": %u, \"logical\": true, ", (unsigned)w->DeviceId);
  else
    printf("\"id\": null, \"logical\": false, \"slave_address\": %u, \"private_bus\": %u, ",
           (unsigned)w->DeviceId, (unsigned)w->PrivateBus);
  printf("\"name\": ");
  PutJsonString(w->Name, stdout);
  printf(", \"entity\": {\"id\": %u, \"instance\": %u}, \"record\": \"%s\", ",
         (unsigned)w->EntityId, (unsigned)w->EntityInstance, RecordKey(w->RecordType));
  if (w->RecordType != 0)
    printf("\"record_id\": %u, ", (unsigned)w->RecordId);
  if (pDevice->State == BOX_ANSWERED || pDevice->State == BOX_READ)
    printf("\"area_size\": %u, ", (unsigned)pDevice->AreaSize);
  else
    printf("\"area_size\": null, ");
  printf("\"state\": \"%s\"", StateKey(pDevice->State));
  if (pDevice->State == BOX_FAILED || pDevice->State == BOX_NOT_READABLE) {
    printf(", \"reason\": ");
    PutJsonString(pDevice->Reason, stdout);
  }
  if (pDevice->File[0] != 0 && pDevice->State == BOX_READ) {
    printf(", \"file\": ");
    PutJsonString(pDevice->File, stdout);
  }
  if (pDevice->pImage != NULL) {
    printf(",");
    (void)PrintFruJsonMembers(pDevice->pImage, pDevice->AreaSize);
  }
  printf("}");
}

void BoxPrintJsonMembers(void) {
  const SdrWalk_T *w = &g_Box.Walk;
  printf("\n  \"sdr\": {\"repository\": %s, \"complete\": %s, \"records\": %u, \"requests\": %u},",
         w->Outcome == SDR_NO_REPOSITORY ? "false" : "true",
         w->Outcome == SDR_COMPLETE || w->Outcome == SDR_NO_REPOSITORY ? "true" : "false",
         (unsigned)w->Records, (unsigned)w->Requests);
  printf("\n  \"devices\": [");
  for (INT16 k = 0; k < g_Box.Count; k++) {
    printf("%s\n    ", k == 0 ? "" : ",");
    PrintDevice(&g_Box.Devices[k]);
  }
  printf("\n  ],");
}

#endif
#endif
