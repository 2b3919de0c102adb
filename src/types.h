// Basic types and the records that cross module boundaries.
//
// The modules' values are 16 bits wide where an `int` of the 16-bit DOS build
// would hold them, and spelled with fixed-width types, so that every build
// gives them the same size.
#ifndef VUDARIDO_TYPES_H
#define VUDARIDO_TYPES_H

#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t BOOL; /* 0 = false, 1 = true */
typedef BYTE *LPBYTE;
typedef int16_t INT16;

#ifndef NULL
#define NULL 0
#endif

/* The request record a FRU command fills and SendTimedImbpRequest reads. */
typedef struct SystemIfcReq_T {
  BYTE cmdType;     /* IPMI command code */
  BYTE rsSa;        /* responder's slave address: the BMC's, or a controller's behind it */
  BYTE busType;     /* the BMC's channel to a controller behind it (0: primary IPMB) */
  BYTE netFn;       /* network function */
  BYTE rsLun;       /* responder's LUN */
  BYTE *data;       /* request data */
  INT16 dataLength; /* number of request data bytes at data */
} SystemIfcReq_T;

/* Result of SendTimedImbpRequest; only ACCESN_OK and ACCESN_ERROR occur. */
typedef INT16 ACCESN_STATUS;
enum {
  ACCESN_OK = 0,
  ACCESN_ERROR = 1,
  ACCESN_OUT_OF_RANGE = 2,
  ACCESN_END_OF_DATA = 3,
  ACCESN_UNSUPPORTED = 4,
  ACCESN_INVALID_TRANSACTION = 5,
  ACCESN_TIMED_OUT = 6
};

/* Answer data of Get FRU Inventory Area Info (3 bytes on the wire). */
typedef struct FruInvAreaInfoResStruc_T {
  BYTE FruSizeLSB;
  BYTE FruSizeMSB;
  BYTE AccessMethod; /* kept, never interpreted: sizes are always bytes */
} FruInvAreaInfoResStruc_T;

#endif
