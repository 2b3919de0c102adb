// The FRU devices of the whole box and the runs over them: --list (each
// device with its area size, or why it cannot be read) and --all (each
// readable device printed, put into the JSON document or saved into a
// directory). What this part owns and may call: box/sdr.h.
#ifndef VUDARIDO_BOX_H
#define VUDARIDO_BOX_H

#include "box/sdr.h"
#include "frontend/plan.h"
#include "types.h"

enum { BOX_MAX_DEVICES = 64 };

/* What became of one device. */
enum BoxDeviceState_E {
  BOX_LISTED = 0,   /* not asked yet */
  BOX_ANSWERED,     /* Get FRU Inventory Area Info answered (--list) */
  BOX_READ,         /* its area was read (--all) and printed or saved */
  BOX_NOT_READABLE, /* a physical device behind a controller: not read with FRU commands */
  BOX_FAILED        /* a request or the save failed: Reason says why */
};

typedef struct BoxDevice_T {
  SdrLocator_T Where; /* RecordType 0: no record names it (the BMC's device 0) */
  BYTE State;         /* BoxDeviceState_E */
  WORD AreaSize;
  BYTE AccessMethod;
  LPBYTE pImage;    /* --all --json: the area as read (the box's, until BoxReset) */
  char Reason[256]; /* BOX_FAILED, BOX_NOT_READABLE: why, without "vudarido: " */
  char File[320];   /* --all -o: the backup's name */
} BoxDevice_T;

typedef struct BoxList_T {
  INT16 Count;
  BoxDevice_T Devices[BOX_MAX_DEVICES];
  SdrWalk_T Walk;
  INT16 Dropped; /* devices beyond BOX_MAX_DEVICES, left out */
} BoxList_T;

/* The list of the run (after BoxFindDevices). */
extern BoxList_T g_Box;

/* Walks the SDR repository into g_Box: the BMC's device 0 first, then every
   device the locators name in their order, each once (an MC locator and a
   FRU locator for one controller's device 0 are one device). */
void BoxFindDevices(void);

/* --list or --all with the transport open: returns the exit status. */
int BoxRun(const Plan_T *pPlan);

/* The name of the backup of device pDevice in directory Dir (as -o gave
   it), into pOut (Capacity bytes): "DIR/fru-20-00.bin", with the channel
   ("fru-ch1-20-00.bin") when it is not 0. 1, or 0 when it does not fit. */
INT16 BoxBackupName(const char *Dir, const BoxDevice_T *pDevice, char *pOut, WORD Capacity);

/* Whether Path names a directory for --all -o: it ends in '/' (or '\') or
   is an existing directory. */
BOOL BoxBackupIsDirectory(const char *Path);

/* Back to the start-up state: the list emptied, its images freed. */
void BoxReset(void);

#endif
