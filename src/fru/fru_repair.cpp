// Mending a FRU image's checksums (--repair): the common header's, each info
// area's, and each multirecord record's data and header checksums, in the
// order they lie; every other byte stays. What a checksum cannot mend (an
// area past the image end, a length that runs past it, areas that overlap, a
// record chain without its end) is refused, and the image stays as it was.
#include "fru/fru_repair.h"

namespace description {
namespace {

enum { HDR_FIRST_OFFSET = 1, HDR_CHECKSUM = 7, MR_LENGTH = 2, MR_DATA_SUM = 3 };
enum { MR_HEADER_SUM = 4, MR_END_OF_LIST = 0x80 };

BYTE Sum(const BYTE *p, size_t Count) {
  BYTE Total = 0;
  for (size_t i = 0; i < Count; i++)
    Total = (BYTE)(Total + p[i]);
  return Total;
}

// Sets the checksum byte at At so that it and the bytes it covers (which
// sum to Others) sum to zero.
void MendTo(std::vector<BYTE> *pImage, size_t At, BYTE Others, const std::string &What,
            std::vector<Mended> *pList) {
  BYTE &Byte = (*pImage)[At];
  BYTE New = (BYTE)(0x100 - Others);
  if (New == Byte)
    return;
  pList->push_back(Mended{What, (DWORD)At, Byte, New});
  Byte = New;
}

// The checksum byte at At, the last of the Count bytes from Start.
void Mend(std::vector<BYTE> *pImage, size_t Start, size_t Count, size_t At, const std::string &What,
          std::vector<Mended> *pList) {
  MendTo(pImage, At, Sum(pImage->data() + Start, Count - 1), What, pList);
}

bool Refuse(std::string *pWhy, const std::string &Text) {
  *pWhy = Text + ": a checksum cannot mend that";
  return false;
}

} // namespace

bool RepairChecksums(std::vector<BYTE> *pImage, std::vector<Mended> *pList, std::string *pWhy) {
  std::vector<BYTE> &Image = *pImage;
  std::vector<BYTE> Before = Image;
  pList->clear();
  size_t Size = Image.size();
  if (Size < FRU_HEADER_SIZE)
    return Refuse(pWhy, "the image is shorter than the 8-byte common header");
  Mend(&Image, 0, FRU_HEADER_SIZE, HDR_CHECKSUM, "header.checksum", pList);
  for (INT16 i = FRU_AREA_CHASSIS; i <= FRU_AREA_PRODUCT; i++) {
    size_t Start = (size_t)Image[HDR_FIRST_OFFSET + i] * FRU_AREA_UNIT;
    if (Start == 0)
      continue;
    if (Start + 1 >= Size)
      return Refuse(pWhy, std::string("the ") + FruAreaName(i) + " starts past the image end");
    size_t Length = (size_t)Image[Start + 1] * FRU_AREA_UNIT;
    if (Length == 0 || Start + Length > Size)
      return Refuse(pWhy, std::string("the ") + FruAreaName(i) + "'s length " +
                              std::to_string(Length) + " runs past the image end");
    Mend(&Image, Start, Length, Start + Length - 1, std::string(FruAreaKey(i)) + ".checksum",
         pList);
  }
  size_t Pos = (size_t)Image[HDR_FIRST_OFFSET + FRU_AREA_MULTIRECORD] * FRU_AREA_UNIT;
  for (int Record = 0; Pos != 0; Record++) {
    std::string Name = "multirecord.records[" + std::to_string(Record) + "].";
    if (Pos + FRU_MR_HEADER_SIZE > Size)
      return Refuse(pWhy, "multirecord record " + std::to_string(Record + 1) +
                              "'s header runs past the image end");
    size_t Length = Image[Pos + MR_LENGTH];
    if (Pos + FRU_MR_HEADER_SIZE + Length > Size)
      return Refuse(pWhy, "multirecord record " + std::to_string(Record + 1) +
                              "'s data runs past the image end");
    /* The data checksum first: the header's covers it. */
    MendTo(&Image, Pos + MR_DATA_SUM, Sum(Image.data() + Pos + FRU_MR_HEADER_SIZE, Length),
           Name + "data_checksum", pList);
    Mend(&Image, Pos, FRU_MR_HEADER_SIZE, Pos + MR_HEADER_SUM, Name + "header_checksum", pList);
    bool Last = (Image[Pos + 1] & MR_END_OF_LIST) != 0;
    Pos += FRU_MR_HEADER_SIZE + Length;
    if (Last)
      break;
  }
  FruImage_T Fru;
  bool Ok = FruParse(Image.data(), (DWORD)Size, &Fru) != 0;
  if (!Ok) {
    std::string Text = Fru.Problems[0].Text;
    Image = Before;
    pList->clear();
    FruImageFree(&Fru);
    return Refuse(pWhy, Text);
  }
  FruImageFree(&Fru);
  return true;
}

} // namespace description
