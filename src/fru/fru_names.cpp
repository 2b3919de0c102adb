// Names and tables of the FRU image: areas, predefined fields and their keys,
// the fields --set takes, chassis types, multirecord record types.
#include <stdio.h>
#include <string.h>

#include "fru/fru_decode.h"

namespace {

const char *const AREA_NAMES[FRU_AREA_COUNT] = {"internal use area", "chassis info area",
                                                "board info area", "product info area",
                                                "multirecord area"};
const char *const AREA_KEYS[FRU_AREA_COUNT] = {"internal_use", "chassis", "board", "product",
                                               "multirecord"};

struct FieldName_T {
  const char *pKey;
  const char *pLabel;
};
const FieldName_T CHASSIS_NAMES[FRU_CHASSIS_FIELDS] = {{"part", "Part number"},
                                                       {"serial", "Serial number"}};
const FieldName_T BOARD_NAMES[FRU_BOARD_FIELDS] = {{"mfg", "Manufacturer"},
                                                   {"product", "Product name"},
                                                   {"serial", "Serial number"},
                                                   {"part", "Part number"},
                                                   {"fileid", "FRU file ID"}};
const FieldName_T PRODUCT_NAMES[FRU_PRODUCT_FIELDS] = {
    {"mfg", "Manufacturer"},  {"name", "Product name"},    {"part", "Part/model number"},
    {"version", "Version"},   {"serial", "Serial number"}, {"asset", "Asset tag"},
    {"fileid", "FRU file ID"}};

const FieldName_T *FieldName(INT16 Area, WORD Index) {
  if (Index >= FruPredefinedFields(Area))
    return NULL;
  switch (Area) {
  case FRU_AREA_CHASSIS:
    return &CHASSIS_NAMES[Index];
  case FRU_AREA_BOARD:
    return &BOARD_NAMES[Index];
  default:
    return &PRODUCT_NAMES[Index];
  }
}

/* The one list of the fields --set takes by name: --help, the reasons, the
   completion (through --help) and the manual page check read it. */
const char *const SET_FIELDS[] = {
    "chassis.type",    "chassis.part",   "chassis.serial", "board.date",
    "board.mfg",       "board.product",  "board.serial",   "board.part",
    "board.fileid",    "product.mfg",    "product.name",   "product.part",
    "product.version", "product.serial", "product.asset",  "product.fileid"};

struct ChassisName_T {
  BYTE Type;
  const char *pName;
};

/* The SMBIOS system enclosure types. */
const ChassisName_T CHASSIS_TYPES[] = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Desktop"},
    {0x04, "Low Profile Desktop"},
    {0x05, "Pizza Box"},
    {0x06, "Mini Tower"},
    {0x07, "Tower"},
    {0x08, "Portable"},
    {0x09, "Laptop"},
    {0x0A, "Notebook"},
    {0x0B, "Hand Held"},
    {0x0C, "Docking Station"},
    {0x0D, "All in One"},
    {0x0E, "Sub Notebook"},
    {0x0F, "Space-saving"},
    {0x10, "Lunch Box"},
    {0x11, "Main Server Chassis"},
    {0x12, "Expansion Chassis"},
    {0x13, "SubChassis"},
    {0x14, "Bus Expansion Chassis"},
    {0x15, "Peripheral Chassis"},
    {0x16, "RAID Chassis"},
    {0x17, "Rack Mount Chassis"},
    {0x18, "Sealed-case PC"},
    {0x19, "Multi-system Chassis"},
    {0x1A, "Compact PCI"},
    {0x1B, "Advanced TCA"},
    {0x1C, "Blade"},
    {0x1D, "Blade Enclosure"},
    {0x1E, "Tablet"},
    {0x1F, "Convertible"},
    {0x20, "Detachable"},
    {0x21, "IoT Gateway"},
    {0x22, "Embedded PC"},
    {0x23, "Mini PC"},
    {0x24, "Stick PC"},
};

/* Lower-case letters and digits only: "Rack-Mount chassis" -> "rackmountchassis". */
void Fold(const char *pIn, char *pOut, size_t Capacity) {
  size_t n = 0;
  for (; *pIn != 0 && n + 1 < Capacity; pIn++) {
    char c = *pIn;
    if (c >= 'A' && c <= 'Z')
      c = (char)(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      pOut[n++] = c;
  }
  pOut[n] = 0;
}

} // namespace

const char *FruAreaName(INT16 Area) {
  return Area >= 0 && Area < FRU_AREA_COUNT ? AREA_NAMES[Area] : "area";
}

WORD FruPredefinedFields(INT16 Area) {
  switch (Area) {
  case FRU_AREA_CHASSIS:
    return FRU_CHASSIS_FIELDS;
  case FRU_AREA_BOARD:
    return FRU_BOARD_FIELDS;
  case FRU_AREA_PRODUCT:
    return FRU_PRODUCT_FIELDS;
  default:
    return 0;
  }
}

const char *FruFieldKey(INT16 Area, WORD Index) {
  const FieldName_T *pName = FieldName(Area, Index);
  return pName != NULL ? pName->pKey : NULL;
}

const char *FruFieldLabel(INT16 Area, WORD Index) {
  const FieldName_T *pName = FieldName(Area, Index);
  return pName != NULL ? pName->pLabel : NULL;
}

const char *FruAreaKey(INT16 Area) {
  return Area >= 0 && Area < FRU_AREA_COUNT ? AREA_KEYS[Area] : "area";
}

const char *FruSetFieldName(WORD Index) {
  return Index < sizeof SET_FIELDS / sizeof SET_FIELDS[0] ? SET_FIELDS[Index] : NULL;
}

DWORD FruSetFieldGroup(INT16 Area, char *pOut, DWORD Capacity) {
  const char *pKey = FruAreaKey(Area);
  size_t KeyLength = strlen(pKey);
  DWORD n = 0;
  if (Capacity == 0)
    return 0;
  pOut[0] = 0;
  for (WORD i = 0; FruSetFieldName(i) != NULL; i++) {
    const char *pName = FruSetFieldName(i);
    if (strncmp(pName, pKey, KeyLength) != 0 || pName[KeyLength] != '.')
      continue;
    /* The first in full, the others from their dot, which becomes the bar. */
    int Wrote = snprintf(pOut + n, Capacity - n, "%s", n == 0 ? pName : pName + KeyLength);
    if (n != 0)
      pOut[n] = '|';
    if (Wrote < 0 || (DWORD)Wrote >= Capacity - n)
      break;
    n += (DWORD)Wrote;
  }
  return n;
}

const char *FruChassisTypeName(BYTE Type) {
  for (size_t i = 0; i < sizeof CHASSIS_TYPES / sizeof CHASSIS_TYPES[0]; i++)
    if (CHASSIS_TYPES[i].Type == Type)
      return CHASSIS_TYPES[i].pName;
  return NULL;
}

INT16 FruChassisTypeByName(const char *pName, BYTE *pType) {
  char Wanted[64], Name[64];
  Fold(pName, Wanted, sizeof Wanted);
  if (Wanted[0] == 0)
    return 0;
  for (size_t i = 0; i < sizeof CHASSIS_TYPES / sizeof CHASSIS_TYPES[0]; i++) {
    Fold(CHASSIS_TYPES[i].pName, Name, sizeof Name);
    if (strcmp(Name, Wanted) == 0) {
      *pType = CHASSIS_TYPES[i].Type;
      return 1;
    }
  }
  return 0;
}

const char *FruRecordTypeName(BYTE Type) {
  switch (Type) {
  case FRU_MR_POWER_SUPPLY:
    return "power supply information";
  case FRU_MR_DC_OUTPUT:
    return "DC output";
  case FRU_MR_DC_LOAD:
    return "DC load";
  case FRU_MR_MANAGEMENT_ACCESS:
    return "management access";
  case FRU_MR_BASE_COMPATIBILITY:
    return "base compatibility";
  case FRU_MR_EXTENDED_COMPATIBILITY:
    return "extended compatibility";
  case FRU_MR_EXTENDED_DC_OUTPUT:
    return "extended DC output";
  case FRU_MR_EXTENDED_DC_LOAD:
    return "extended DC load";
  default:
    return Type >= FRU_MR_OEM_FIRST ? "OEM" : "reserved";
  }
}

const char *FruManagementAccessName(BYTE SubType) {
  static const char *const NAMES[] = {"system management URL", "system name",
                                      "system ping address",   "component management URL",
                                      "component name",        "component ping address",
                                      "system unique ID"};
  return SubType >= 1 && SubType <= 7 ? NAMES[SubType - 1] : NULL;
}
