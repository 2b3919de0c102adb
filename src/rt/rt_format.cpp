#include "rt_format.h"

#include <stdint.h>

/* The widest number a conversion takes. The DOS build formats no 64-bit
   value, and 64-bit arithmetic in its 16-bit code costs 300 bytes of its
   code segment: there %ll takes its argument and prints its low 32 bits. */
#if defined(VUDARIDO_BUILD_DOS)
typedef unsigned long RtUMax;
typedef long RtSMax;
#else
typedef unsigned long long RtUMax;
typedef long long RtSMax;
#endif

enum {
  FLAG_LEFT = 1,  /* '-' */
  FLAG_ZERO = 2,  /* '0' */
  FLAG_PLUS = 4,  /* '+' */
  FLAG_SPACE = 8, /* ' ' */
  FLAG_ALT = 16,  /* '#' */
  DIGITS_MAX = 24 /* octal digits of a 64-bit value, and some room */
};

enum Length_E { LEN_INT = 0, LEN_CHAR, LEN_SHORT, LEN_LONG, LEN_LONG_LONG, LEN_SIZE };

// The destination and the running total for one RtFormat call. Count becomes the return value.
typedef struct Out_T {
  RtSink_F Sink;
  void *pContext;
  int Count;
} Out_T;

// Empty pieces are dropped here, so callers need not test for them and the sink is not called with
// length 0.
static void Emit(Out_T *pOut, const char *pText, size_t Length) {
  if (Length == 0)
    return;
  pOut->Sink(pOut->pContext, pText, Length);
  pOut->Count += (int)Length;
}

// Sends padding in runs of up to 16 characters: 40 go out as 16, 16 and 8. Zero or negative Times
// prints nothing, so callers pass Width minus length without a check.
static void EmitRepeated(Out_T *pOut, char c, int Times) {
  char Run[16];
  int i;
  for (i = 0; i < (int)sizeof Run; i++)
    Run[i] = c;
  while (Times > 0) {
    int n = Times > (int)sizeof Run ? (int)sizeof Run : Times;
    Emit(pOut, Run, (size_t)n);
    Times -= n;
  }
}

/* Divides *pValue by Base (2 to 16) and returns the remainder. Values above
   32 bits go 16 bits at a time, so that a 16-bit build needs no 64-bit
   division routine. */
static unsigned DivideSmall(RtUMax *pValue, unsigned Base) {
  if (*pValue <= 0xFFFFFFFFUL) {
    uint32_t v = (uint32_t)*pValue;
    *pValue = v / Base;
    return (unsigned)(v % Base);
  }
  // Long division with 16-bit digits. Rest stays below Base, at most 15, so Rest << 16 plus the
  // next digit fits 32 bits. For 0x100000000 by 10 the parts are 0, 1, 65536 and 393216, giving
  // quotient digits 0, 0, 6553 and 39321, together 429496729, remainder 6.
  RtUMax Quotient = 0;
  uint32_t Rest = 0;
  int Shift;
  for (Shift = 48; Shift >= 0; Shift -= 16) {
    uint32_t Part = (Rest << 16) | (uint32_t)((*pValue >> Shift) & 0xFFFFu);
    Quotient |= (RtUMax)(Part / Base) << Shift;
    Rest = Part % Base;
  }
  *pValue = Quotient;
  return (unsigned)Rest;
}

/* Digits of Value in Base, least significant last, into the end of pBuffer;
   returns where they start. */
static char *Digits(RtUMax Value, unsigned Base, int Upper, char *pEnd) {
  const char *Set = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char *p = pEnd;
  // The body runs before the test, so a value of 0 still gives the digit "0".
  do {
    *--p = Set[DivideSmall(&Value, Base)];
  } while (Value != 0);
  return p;
}

// Lays a number out as spaces, prefix, zeros, digits, spaces. The sign arrives separately from
// Magnitude, and a negative Precision means none was given.
static void EmitNumber(Out_T *pOut, RtUMax Magnitude, int Negative, unsigned Base, int Upper,
                       int Flags, int Width, int Precision) {
  char Buffer[DIGITS_MAX];
  char *pDigits;
  char Prefix[2];
  int PrefixLength = 0;
  int DigitCount, ZeroCount, Total;

  if (Precision == 0 && Magnitude == 0)
    pDigits = Buffer + sizeof Buffer; /* "%.0d" of 0 prints no digit */
  else
    pDigits = Digits(Magnitude, Base, Upper, Buffer + sizeof Buffer);
  DigitCount = (int)(Buffer + sizeof Buffer - pDigits);

  if (Negative)
    Prefix[PrefixLength++] = '-';
  else if (Flags & FLAG_PLUS)
    Prefix[PrefixLength++] = '+';
  else if (Flags & FLAG_SPACE)
    Prefix[PrefixLength++] = ' ';
  // Zero gets no 0x, as in standard printf.
  if ((Flags & FLAG_ALT) && Magnitude != 0 && Base == 16) {
    Prefix[PrefixLength++] = '0';
    Prefix[PrefixLength++] = Upper ? 'X' : 'x';
  }
  // Precision is the least number of digits: "%.5d" of 42 gets three zeros and prints 00042.
  ZeroCount = Precision > DigitCount ? Precision - DigitCount : 0;
  // Octal "#" asks for a leading 0 and adds one only when none is there: 8 prints as 010, 0 stays
  // a single 0, and "%#.0o" of 0, which has no digits, still prints 0.
  if ((Flags & FLAG_ALT) && Base == 8 && ZeroCount == 0 && (DigitCount == 0 || *pDigits != '0'))
    ZeroCount = 1;
  /* A zero flag pads with zeros after the sign, unless a precision is given. */
  if ((Flags & FLAG_ZERO) && !(Flags & FLAG_LEFT) && Precision < 0) {
    // The prefix counts toward the width: "%05d" of -42 uses 3 places, so two zeros follow the
    // sign and the result is -0042.
    int Used = PrefixLength + DigitCount;
    if (Width > Used)
      ZeroCount = Width - Used;
  }
  Total = PrefixLength + ZeroCount + DigitCount;
  if (!(Flags & FLAG_LEFT))
    EmitRepeated(pOut, ' ', Width - Total);
  Emit(pOut, Prefix, (size_t)PrefixLength);
  EmitRepeated(pOut, '0', ZeroCount);
  Emit(pOut, pDigits, (size_t)DigitCount);
  if (Flags & FLAG_LEFT)
    EmitRepeated(pOut, ' ', Width - Total);
}

// A null Text prints as "(null)", and width and precision apply to that too.
static void EmitText(Out_T *pOut, const char *Text, int Flags, int Width, int Precision) {
  int Length = 0;
  if (Text == NULL)
    Text = "(null)";
  while (Text[Length] != 0 && (Precision < 0 || Length < Precision))
    Length++;
  if (!(Flags & FLAG_LEFT))
    EmitRepeated(pOut, ' ', Width - Length);
  Emit(pOut, Text, (size_t)Length);
  if (Flags & FLAG_LEFT)
    EmitRepeated(pOut, ' ', Width - Length);
}

/* A width or precision written as digits; *pp moves past them. */
static int ReadCount(const char **pp) {
  int Value = 0;
  while (**pp >= '0' && **pp <= '9') {
    // Further digits are skipped over but no longer added, which holds the result to 999999 at
    // most and keeps it from overflowing. With no digits the result is 0, so "%." means precision
    // 0.
    if (Value < 100000)
      Value = Value * 10 + (**pp - '0');
    (*pp)++;
  }
  return Value;
}

// Arguments narrower than int arrive promoted to int, so they are fetched as int size and cut back
// afterwards: 0x1FF with hh gives 0xFF. The list is passed by pointer so that the caller's
// position moves on.
static RtUMax TakeUnsigned(va_list *pArgs, int Length) {
  switch (Length) {
  case LEN_CHAR:
    return (unsigned char)va_arg(*pArgs, unsigned int);
  case LEN_SHORT:
    return (unsigned short)va_arg(*pArgs, unsigned int);
  case LEN_LONG:
    return va_arg(*pArgs, unsigned long);
  case LEN_LONG_LONG:
    return va_arg(*pArgs, unsigned long long);
  case LEN_SIZE:
    return va_arg(*pArgs, size_t);
  default:
    return va_arg(*pArgs, unsigned int);
  }
}

static RtSMax TakeSigned(va_list *pArgs, int Length) {
  switch (Length) {
  case LEN_CHAR:
    return (signed char)va_arg(*pArgs, int);
  case LEN_SHORT:
    return (short)va_arg(*pArgs, int);
  case LEN_LONG:
    return va_arg(*pArgs, long);
  case LEN_LONG_LONG:
    return va_arg(*pArgs, long long);
  case LEN_SIZE:
    return (RtSMax)va_arg(*pArgs, size_t);
  default:
    return va_arg(*pArgs, int);
  }
}

int RtFormat(RtSink_F Sink, void *pContext, const char *Format, va_list Args) {
  Out_T Out;
  const char *p = Format;
  va_list Local;

  Out.Sink = Sink;
  Out.pContext = pContext;
  Out.Count = 0;
  va_copy(Local, Args);
  while (*p != 0) {
    const char *pRun = p;
    int Flags = 0, Width = 0, Precision = -1, Length = LEN_INT;

    while (*p != 0 && *p != '%')
      p++;
    Emit(&Out, pRun, (size_t)(p - pRun));
    if (*p == 0)
      break;
    p++; /* the '%' */

    for (;; p++) {
      if (*p == '-')
        Flags |= FLAG_LEFT;
      else if (*p == '0')
        Flags |= FLAG_ZERO;
      else if (*p == '+')
        Flags |= FLAG_PLUS;
      else if (*p == ' ')
        Flags |= FLAG_SPACE;
      else if (*p == '#')
        Flags |= FLAG_ALT;
      else
        break;
    }
    if (*p == '*') {
      Width = va_arg(Local, int);
      if (Width < 0) {
        Flags |= FLAG_LEFT;
        Width = -Width;
      }
      p++;
    } else {
      Width = ReadCount(&p);
    }
    if (*p == '.') {
      p++;
      if (*p == '*') {
        Precision = va_arg(Local, int);
        if (Precision < 0)
          Precision = -1;
        p++;
      } else {
        Precision = ReadCount(&p);
      }
    }
    if (*p == 'h') {
      p++;
      Length = LEN_SHORT;
      if (*p == 'h') {
        p++;
        Length = LEN_CHAR;
      }
    } else if (*p == 'l') {
      p++;
      Length = LEN_LONG;
      if (*p == 'l') {
        p++;
        Length = LEN_LONG_LONG;
      }
    } else if (*p == 'z') {
      p++;
      Length = LEN_SIZE;
    }

    switch (*p) {
    case 'd':
    case 'i': {
      RtSMax Value = TakeSigned(&Local, Length);
      RtUMax Magnitude = Value < 0 ? (RtUMax)0 - (RtUMax)Value : (RtUMax)Value;
      EmitNumber(&Out, Magnitude, Value < 0, 10, 0, Flags, Width, Precision);
      break;
    }
    case 'u':
      EmitNumber(&Out, TakeUnsigned(&Local, Length), 0, 10, 0, Flags & ~(FLAG_PLUS | FLAG_SPACE),
                 Width, Precision);
      break;
    case 'x':
    case 'X':
      EmitNumber(&Out, TakeUnsigned(&Local, Length), 0, 16, *p == 'X',
                 Flags & ~(FLAG_PLUS | FLAG_SPACE), Width, Precision);
      break;
    case 'o':
      EmitNumber(&Out, TakeUnsigned(&Local, Length), 0, 8, 0, Flags & ~(FLAG_PLUS | FLAG_SPACE),
                 Width, Precision);
      break;
    case 'p':
      EmitNumber(&Out, (RtUMax)(uintptr_t)va_arg(Local, void *), 0, 16, 0, FLAG_ALT, Width, -1);
      break;
    case 'c': {
      char c = (char)va_arg(Local, int);
      if (!(Flags & FLAG_LEFT))
        EmitRepeated(&Out, ' ', Width - 1);
      Emit(&Out, &c, 1);
      if (Flags & FLAG_LEFT)
        EmitRepeated(&Out, ' ', Width - 1);
      break;
    }
    case 's':
      EmitText(&Out, va_arg(Local, const char *), Flags, Width, Precision);
      break;
    case '%':
      Emit(&Out, "%", 1);
      break;
    default:
      va_end(Local);
      return -1;
    }
    p++;
  }
  va_end(Local);
  return Out.Count;
}

typedef struct BufferSink_T {
  char *pBuffer;
  size_t Room; /* characters that still fit before the terminating 0 */
} BufferSink_T;

// Keeps what fits and drops the rest. pBuffer moves on with the text, so it ends at the place for
// the terminating 0.
static void ToBuffer(void *pContext, const char *pText, size_t Length) {
  BufferSink_T *pSink = (BufferSink_T *)pContext;
  size_t n = Length < pSink->Room ? Length : pSink->Room;
  size_t i;
  for (i = 0; i < n; i++)
    pSink->pBuffer[i] = pText[i];
  pSink->pBuffer += n;
  pSink->Room -= n;
}

// With Size 0 the terminator goes into Spare, so the caller's buffer is not touched. With Size 4,
// "hello" stores "hel" and a 0 and returns 5. After a -1 the text before the bad conversion is
// still terminated.
int RtVsnprintf(char *pBuffer, size_t Size, const char *Format, va_list Args) {
  BufferSink_T Sink;
  int Count;
  char Spare;
  Sink.pBuffer = Size != 0 ? pBuffer : &Spare;
  Sink.Room = Size != 0 ? Size - 1 : 0;
  Count = RtFormat(ToBuffer, &Sink, Format, Args);
  *Sink.pBuffer = 0;
  return Count;
}

int RtSnprintf(char *pBuffer, size_t Size, const char *Format, ...) {
  va_list Args;
  int Count;
  va_start(Args, Format);
  Count = RtVsnprintf(pBuffer, Size, Format, Args);
  va_end(Args);
  return Count;
}
