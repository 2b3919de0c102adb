// The contents of multirecord records: power supply, DC output and load,
// compatibility, manufacturer IDs.
#include "fru/fru_decode.h"

namespace {

// The two sizes serve twice: as the least length a record needs to be decoded, and as the point
// where its extra bytes begin.
enum {
  POWER_SUPPLY_SIZE = 24,
  DC_RECORD_SIZE = 13,
  DC_STANDBY = 0x80,     /* output: a standby output */
  DC_UNITS_100MA = 0x10, /* extended: currents in 100 mA units, else 10 mA */
  DC_OUTPUT_NUMBER = 0x0F
};

// Builds the value byte by byte, low byte first, so it works at odd addresses and on any host:
// 0x34, 0x12 gives 0x1234.
WORD Le16(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }

} // namespace

BYTE FruRecordExtra(BYTE Type, BYTE Length) {
  BYTE Standard = 0;
  if (Type == FRU_MR_POWER_SUPPLY)
    Standard = POWER_SUPPLY_SIZE;
  else if (FruIsDcRecord(Type))
    Standard = DC_RECORD_SIZE;
  // The length test keeps the subtraction from wrapping on short records. A DC record of 15 bytes
  // has 2 extra; one of 13 or fewer has 0, as has any type without a standard size here.
  return Standard != 0 && Length > Standard ? (BYTE)(Length - Standard) : 0;
}

INT16 FruDecodePowerSupply(const BYTE *pData, BYTE Length, FruPowerSupply_T *pOut) {
  // This one check covers every read below, up to pData[23]. On failure pOut is left unset.
  if (Length < POWER_SUPPLY_SIZE)
    return 0;
  pOut->OverallCapacity = (WORD)(Le16(pData) & 0x0FFF);
  pOut->PeakVa = Le16(pData + 2);
  pOut->InrushCurrent = pData[4];
  pOut->InrushInterval = pData[5];
  pOut->LowInput1 = Le16(pData + 6);
  pOut->HighInput1 = Le16(pData + 8);
  pOut->LowInput2 = Le16(pData + 10);
  pOut->HighInput2 = Le16(pData + 12);
  pOut->LowFrequency = pData[14];
  pOut->HighFrequency = pData[15];
  pOut->DropoutTolerance = pData[16];
  pOut->Flags = pData[17];
  // One word holds two values: 0x5123 is a hold-up time of 5 and a peak wattage of 0x123, or 291.
  WORD Peak = Le16(pData + 18);
  pOut->HoldUpTime = (BYTE)(Peak >> 12);
  pOut->PeakWattage = (WORD)(Peak & 0x0FFF);
  pOut->CombinedVoltage1 = (BYTE)(pData[20] >> 4);
  pOut->CombinedVoltage2 = (BYTE)(pData[20] & 0x0F);
  pOut->CombinedWattage = Le16(pData + 21);
  pOut->TachometerThreshold = pData[23];
  return 1;
}

BOOL FruIsDcRecord(BYTE Type) {
  return Type == FRU_MR_DC_OUTPUT || Type == FRU_MR_DC_LOAD || Type == FRU_MR_EXTENDED_DC_OUTPUT ||
         Type == FRU_MR_EXTENDED_DC_LOAD;
}

BOOL FruIsDcOutput(BYTE Type) {
  return Type == FRU_MR_DC_OUTPUT || Type == FRU_MR_EXTENDED_DC_OUTPUT;
}

INT16 FruDecodeDcRecord(BYTE Type, const BYTE *pData, BYTE Length, FruDcRecord_T *pOut) {
  if (!FruIsDcRecord(Type) || Length < DC_RECORD_SIZE)
    return 0;
  BOOL Extended = Type == FRU_MR_EXTENDED_DC_OUTPUT || Type == FRU_MR_EXTENDED_DC_LOAD;
  pOut->Output = (BYTE)(pData[0] & DC_OUTPUT_NUMBER);
  pOut->Standby = FruIsDcOutput(Type) && (pData[0] & DC_STANDBY) != 0;
  // Plain records count in 1 mA. Extended ones choose 100 or 10 mA by a bit in the output number's
  // byte.
  pOut->CurrentUnit = !Extended ? 1 : (pData[0] & DC_UNITS_100MA) != 0 ? 100 : 10;
  // The voltages are signed, hence the cast: 0xFB50 becomes -1200, which in steps of 10 mV is -12
  // V.
  pOut->Nominal = (INT16)Le16(pData + 1);
  pOut->Voltage2 = (INT16)Le16(pData + 3);
  pOut->Voltage3 = (INT16)Le16(pData + 5);
  pOut->RippleNoise = Le16(pData + 7);
  pOut->MinCurrent = Le16(pData + 9);
  pOut->MaxCurrent = Le16(pData + 11);
  return 1;
}

DWORD FruManufacturerId(const BYTE *pData) {
  return pData[0] | ((DWORD)pData[1] << 8) | ((DWORD)pData[2] << 16);
}

INT16 FruDecodeCompatibility(const BYTE *pData, BYTE Length, DWORD DataOffset,
                             FruCompatibility_T *pOut) {
  if (Length < 6)
    return 0;
  pOut->ManufacturerId = FruManufacturerId(pData);
  pOut->EntityId = pData[3];
  pOut->CompatibilityBase = pData[4];
  pOut->CodeStart = pData[5];
  // Whatever follows the six fixed bytes is the mask, so a length of exactly 6 gives an empty one.
  // With Length 9 and DataOffset 0x100 it is 3 bytes at 0x106.
  pOut->MaskLength = (BYTE)(Length - 6);
  pOut->MaskOffset = DataOffset + 6;
  return 1;
}
