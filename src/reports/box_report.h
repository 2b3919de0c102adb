// The words of --list and --all (box/box.h): the device list's lines, each
// device's heading, the reasons of the SDR repository walk and of a device
// that cannot be read, and the devices in the --json document.
//
// The lines go where the defined lines go (run_report.h): standard output,
// or under --json standard error, where the list's table is left out (the
// document holds it).
#ifndef VUDARIDO_BOX_REPORT_H
#define VUDARIDO_BOX_REPORT_H

#include <stddef.h>

#include "box/box.h"
#include "types.h"

/* The list's first line (how many devices, and what the SDR repository
   said) and, for --list, the table's heading. */
void BoxBeginList(const BoxList_T *pList, BOOL All);
/* --list: the device's line: its place, entity, name and area size or why
   it was not read. */
void BoxListLine(const BoxDevice_T *pDevice);
/* --all: the heading before the device's lines. */
void BoxDeviceHeading(const BoxDevice_T *pDevice);
/* --all: the line of a device that is not read (a physical one). */
void BoxNotReadLine(const BoxDevice_T *pDevice);
/* --all --print: the device's fields. */
void BoxPrintImage(const BYTE *pImage, WORD Size);
/* --all: how many of the readable devices were read. */
void BoxAllSummary(const BoxList_T *pList);

/* Why a physical device is not read, into pOut (no failure: nothing goes
   to standard error). */
void BoxDescribeNotReadable(const BoxDevice_T *pDevice, char *pOut, size_t Capacity);
void ReportBoxZeroSize(const BoxDevice_T *pDevice);
void ReportBoxNameTooLong(const char *Dir);
/* How the SDR repository walk ended early. */
void ReportSdrWalk(const SdrWalk_T *pWalk);
void ReportBoxDropped(INT16 Dropped, INT16 Kept);
void ReportBoxInterrupted(int Signal, INT16 Done, INT16 Count);

/* --json: the members "sdr" and "devices" of the run's document, each
   followed by a comma (run_report.h prints the rest). */
void BoxPrintJsonMembers(void);

#endif
