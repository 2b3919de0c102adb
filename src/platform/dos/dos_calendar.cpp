// Calendar time from DOS's date and time, for board.date=now. DOS keeps local
// time and knows no zone: it is taken as UTC.
#include "../calendar.h"
#include "dos_machine.h"

enum { DOS_GET_DATE = 0x2A00, DOS_GET_TIME = 0x2C00 };

DWORD PlatformCalendarSeconds(void) {
  DosRegs_T Date = {}, Time = {};
  Date.eax = DOS_GET_DATE;
  Date.ds = Date.es = DosDataSegment();
  DosCall(&Date);
  Time.eax = DOS_GET_TIME;
  Time.ds = Time.es = DosDataSegment();
  DosCall(&Time);
  CalendarDate_T Now = {};
  Now.year = Date.ecx & 0xFFFF;
  Now.month = (BYTE)(Date.edx >> 8);
  Now.day = (BYTE)Date.edx;
  Now.hour = (BYTE)(Time.ecx >> 8);
  Now.minute = (BYTE)Time.ecx;
  Now.second = (BYTE)(Time.edx >> 8);
  return Now.year < 1980 ? 0 : CalendarSeconds(&Now);
}
