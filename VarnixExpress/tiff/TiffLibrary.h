// The engine's own reader and writer of baseline TIFF files: one file, a
// chain of image file directories (subfiles), the tag entries of the current
// subfile, strips, and the strip codecs (uncompressed, modified Huffman, LZW,
// PackBits).
//
// Every number in the file is read and written field by field in the file's
// own byte order; 16-bit samples are swapped when that order differs from the
// host's. The entry table and the subfile description are in host order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"

class FileIO;

// One directory entry in host order. For a value of at most 4 bytes the
// value field holds it left-justified (BYTE-like types as bytes, SHORTs as
// halfwords in memory order, LONGs whole); otherwise it holds the offset.
struct TIFFENTRY {
  WORD tag;
  SHORT type;
  DWORD count;
  DWORD value;
};
static_assert(sizeof(TIFFENTRY) == 12);

// Status codes of the library.
enum : SHORT {
  kTiffOK = 0,
  kTiffCannotCreate = 2,
  kTiffCannotOpen = 3,
  kTiffReadError = 4,
  kTiffWriteError = 6,
  kTiffNotTiff = 7,
  kTiffNoFile = 8,  // also: entry table full
  kTiffNoEntry = 13,
  kTiffNoMemory = 14,
  kTiffUnsupported = 15,
};

// TIFF field types.
enum : SHORT {
  kTiffBYTE = 1, kTiffASCII = 2, kTiffSHORT = 3, kTiffLONG = 4, kTiffRATIONAL = 5,
  kTiffSBYTE = 6, kTiffUNDEFINED = 7, kTiffSSHORT = 8, kTiffSLONG = 9,
  kTiffSRATIONAL = 10, kTiffFLOAT = 11, kTiffDOUBLE = 12,
};

constexpr unsigned short kTiffBigEndian = 0x4D4D;     // "MM"
constexpr unsigned short kTiffLittleEndian = 0x4949;  // "II"

// Size in bytes of one value of a field type (0 for unknown types).
int TiffTypeSize(int type);

namespace vxtiff {
class StripDecoder;
class StripInput;
class LzwEncoder;
}

class cTiffLibrary {
 public:
  // Entries a directory this library writes may hold (512 bytes of them).
  static constexpr int kMaxEntries = 42;
  // Entries a directory it reads may hold: files of other software carry
  // many more tags (EXIF, XMP, ICC profiles); those it does not know are
  // kept in the table and otherwise ignored. A larger count is no TIFF.
  static constexpr int kMaxReadEntries = 4096;
  static constexpr int kMaxSamples = 10;
  static constexpr int kIOBufferSize = 512;

  cTiffLibrary(const char* path, unsigned short byteOrder);
  ~cTiffLibrary();
  cTiffLibrary(const cTiffLibrary&) = delete;
  cTiffLibrary& operator=(const cTiffLibrary&) = delete;

  // ---- Subfile description (filled before writing, read after opening).
  DWORD NewSubfileType = 0;
  DWORD ImageWidth = 0;
  DWORD ImageLength = 0;
  LONG RowsPerStrip = -1;  // -1 (0xFFFFFFFF): one strip for the whole image
  SHORT SamplesPerPixel = 1;
  WORD Compression = 1;  // 1 none, 2 modified Huffman, 5 LZW, 32773 PackBits
  SHORT PhotometricInterpretation = 0;
  WORD PlanarConfiguration = 1;
  DWORD XResolution[2] = {300, 1};
  DWORD YResolution[2] = {300, 1};
  WORD ResolutionUnit = 2;
  SHORT BitsPerSample[kMaxSamples] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  WORD ImageWidthType = kTiffLONG;
  WORD ImageLengthType = kTiffLONG;
  WORD RowsPerStripType = kTiffLONG;
  WORD StripOffsetsType = kTiffLONG;
  WORD StripByteCountsType = kTiffLONG;

  // ---- File.
  SHORT CreateTiff();
  SHORT OpenTiff();
  // Closes the file; a new file takes its name only here (status 0).
  SHORT CloseTiff();
  bool isOpen() const;

  // ---- Subfiles.
  SHORT CreateSubfile();
  SHORT PutSubfile();
  SHORT UpdateSubfile(unsigned short index);
  SHORT GetSubfile(short index);
  // 1 and the offset when found; 0 when the chain is shorter, loops or
  // cannot be read. Index -1: the file offset of the chain's last, zero link.
  SHORT IndexSubfile(short index, unsigned int* offset);

  // ---- Rows.
  SHORT PutImage(short plane, int firstLine, int count, unsigned char* rows, int stride);
  SHORT GetImage(short plane, int firstLine, int count, unsigned char* rows, int stride);

  // ---- Entries.
  SHORT MakeEntry(unsigned short tag, short type, int value, int count);
  SHORT PutEntry(unsigned short tag, short type, int value) { return MakeEntry(tag, type, value, 1); }
  SHORT PutEntryData(unsigned short tag, short type, const unsigned char* data, int count);
  SHORT UpdateEntry(short type, short index, int count, int value, unsigned short tag);
  SHORT DeleteEntry(unsigned short tag);
  SHORT GetTagData(unsigned short tag, TIFFENTRY* entry) const;
  SHORT IndexEntry(short i, TIFFENTRY* entry) const;
  SHORT GetEntryData(unsigned short tag, int first, int count, int maxBytes, short* type, int* total,
                     unsigned char* out);
  // One value of an entry, widened to 32 bits (BYTE, SHORT, LONG and the
  // signed forms; a RATIONAL yields its numerator).
  SHORT GetEntry(unsigned short tag, int index, short* type, int* total, DWORD* value);
  SHORT GetEntryLarge(unsigned short tag, int index, short* type, int* total, DWORD* value) {
    return GetEntry(tag, index, type, total, value);
  }
  int entryCount() const { return m_entryCount; }

  int GetNumberStrips() const;

  // ---- Numbers at the current position, in the file's byte order.
  SHORT ReadINT16(WORD* values, int count);
  SHORT ReadINT32(DWORD* values, int count);
  SHORT ReadUINT32(DWORD* values, int count) { return ReadINT32(values, count); }
  SHORT WriteINT16(const WORD* values, int count);
  SHORT WriteINT32(const DWORD* values, int count);
  SHORT WriteUINT32(const DWORD* values, int count) { return WriteINT32(values, count); }

  // ---- Conversion of numbers and entries between host and file order, in
  // place; a swap happens exactly when the file's order is not the host's.
  void ConvertINT16(WORD* values, int count) const;
  void ConvertINT32(DWORD* values, int count) const;
  void ConvertUINT32(DWORD* values, int count) const { ConvertINT32(values, count); }
  // Tag, type and count always; the value field as one 32-bit number when
  // the value lies elsewhere or is LONG, SLONG or FLOAT, as two 16-bit
  // numbers for SHORT and SSHORT, not at all for byte types. The type and
  // count are read in host order: first on the way in, last on the way out.
  void ConvertEntry(TIFFENTRY* entry, unsigned char toFile) const;
  // The whole entry table; it must be converted back before further use.
  void ConvertEntries(unsigned char toFile);

  // ---- Derived state.
  int bitsPerPixel() const { return m_bitsPerPixel; }
  int bytesPerLine() const { return m_bytesPerLine; }
  unsigned short byteOrder() const { return m_byteOrder; }
  bool swapsBytes() const { return m_swap; }
  DWORD currentIFD() const { return m_currentIFD; }
  int subfilesWritten() const { return static_cast<int>(m_written.size()); }

 private:
  friend class vxtiff::StripDecoder;
  friend class vxtiff::StripInput;
  friend class vxtiff::LzwEncoder;
  struct WrittenSubfile {
    DWORD offset;
    int entries;
  };

  void setByteOrder(unsigned short order);
  WORD toFile16(WORD v) const;
  DWORD toFile32(DWORD v) const;
  bool writeBytes(const void* data, unsigned int n);
  bool readBytes(void* data, unsigned int n);
  bool seek(LONGLONG offset);
  LONGLONG seekEnd();
  bool writeU16(WORD v);
  bool writeU32(DWORD v);
  bool readU16(WORD* v);
  bool readU32(DWORD* v);
  int findEntry(unsigned short tag) const;
  SHORT entriesFromDescription();
  SHORT stripEntries();
  bool writeIFD(DWORD at, DWORD next);
  void computeLineSizes(int plane);
  bool allSamples16() const;
  SHORT stripValue(unsigned short tag, int index, DWORD* value);
  SHORT finishStrip();
  bool collectStrips(std::vector<DWORD>* offsets, std::vector<DWORD>* counts);
  SHORT checkDescription() const;

  // Codecs (one call packs the rows of one strip; see TiffCodecs.cpp).
  SHORT packRows(const unsigned char* rows, int count, int stride, bool endOfStrip, DWORD* produced);
  SHORT PackTight(const unsigned char* rows, int count, int stride, DWORD* produced);
  SHORT PackBITS(const unsigned char* rows, int count, int stride, DWORD* produced);
  SHORT PackCCITT(const unsigned char* rows, int count, int stride, DWORD* produced);
  bool flushOut();
  bool putOut(unsigned char b);

  unsigned short m_byteOrder;
  bool m_swap = false;
  std::unique_ptr<FileIO> m_file;
  std::vector<char> m_name;
  std::vector<TIFFENTRY> m_entries = std::vector<TIFFENTRY>(kMaxEntries);  // room for the entries
  int m_entryCount = 0;
  DWORD m_currentIFD = 0;
  std::vector<WrittenSubfile> m_written;
  int m_bitsPerPixel = 0;
  int m_bytesPerLine = 0;

  // Shared I/O buffer of the codecs.
  unsigned char m_io[kIOBufferSize];
  int m_ioFill = 0;
  int m_ioIndex = 0;

  // Writing state of the strip in progress.
  DWORD m_stripCounter = 0;
  int m_openStrip = -1;  // strip whose LZW stream is still open
  std::unique_ptr<vxtiff::LzwEncoder> m_lzw;
  std::vector<unsigned char> m_swapScratch;

  // Reading state: a decoder that continues where the last read stopped.
  std::unique_ptr<vxtiff::StripDecoder> m_decoder;
};
