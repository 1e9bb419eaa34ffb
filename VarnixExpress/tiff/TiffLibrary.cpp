/*
 * Turns a set of image description fields into a table of tags and a directory on disk, and back,
 * and moves pixel rows to and from strips. To write, CreateTiff comes first, then CreateSubfile
 * and the fields, then PutSubfile, which appends a directory with zeroed strip entries, then
 * PutImage, which appends data and patches offsets and byte counts into that directory. To read,
 * OpenTiff settles the byte order, GetSubfile fills the table and fields, and GetImage decodes
 * rows. The calls share the file position, the entry table, m_currentIFD, one LZW strip that may
 * still be open, and one cached strip decoder. An open strip has to be finished before the table
 * is replaced, because its byte count is patched through that table.
 */
#include "VarnixExpress/tiff/TiffLibrary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include "VarnixExpress/tiff/FileIO.h"
#include "VarnixExpress/tiff/TiffCodecs.h"

namespace {

// Tag 255 is the older subfile type field. PutSubfile translates its values 2 and 3 into
// NewSubfileType and drops the entry.
constexpr WORD kTagSubfileType = 255;

// Picks a 16-bit half by its place in memory, not by shifting, so half 0 is the first value on
// hosts of either byte order. i must be 0 or 1.
WORD ShortAt(DWORD v, int i) {
  WORD w;
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(&v) + 2 * i, 2);
  return w;
}

// Inverse of ShortAt: a takes the first two bytes in memory. PackShorts(5, 0) is 0x00000005 on a
// little-endian host and 0x00050000 on a big-endian one, and ShortAt(v, 0) gives 5 for both.
DWORD PackShorts(WORD a, WORD b) {
  DWORD v;
  std::memcpy(reinterpret_cast<unsigned char*>(&v), &a, 2);
  std::memcpy(reinterpret_cast<unsigned char*>(&v) + 2, &b, 2);
  return v;
}

WORD Bswap(WORD v) { return static_cast<WORD>((v >> 8) | (v << 8)); }
DWORD Bswap(DWORD v) { return __builtin_bswap32(v); }

bool IsShortType(int t) { return t == kTiffSHORT || t == kTiffSSHORT; }
// A FLOAT counts as a long because it is moved as a bare 32-bit pattern and needs the same byte
// swap.
bool IsLongType(int t) { return t == kTiffLONG || t == kTiffSLONG || t == kTiffFLOAT; }

// Packs one number into a value field of the given type (left-justified).
DWORD PackValue(int type, DWORD value) {
  // Short and byte values must occupy the first bytes of the field, since writeIFD emits halves or
  // bytes in memory order. A SHORT 3 becomes the halves 3 and 0.
  if (IsShortType(type)) return PackShorts(static_cast<WORD>(value), 0);
  if (IsLongType(type)) return value;
  DWORD v = 0;
  unsigned char b = static_cast<unsigned char>(value);
  std::memcpy(&v, &b, 1);
  return v;
}

}  // namespace

// Returns 0 for an unknown type. Size products then come out as 0 bytes, so such an entry is
// treated as inline and its four value bytes are carried along untouched.
int TiffTypeSize(int type) {
  switch (type) {
    case kTiffBYTE: case kTiffASCII: case kTiffSBYTE: case kTiffUNDEFINED: return 1;
    case kTiffSHORT: case kTiffSSHORT: return 2;
    case kTiffLONG: case kTiffSLONG: case kTiffFLOAT: return 4;
    case kTiffRATIONAL: case kTiffSRATIONAL: case kTiffDOUBLE: return 8;
    default: return 0;
  }
}

// Prepares the object without opening the file; CreateTiff or OpenTiff does that.
cTiffLibrary::cTiffLibrary(const char* path, unsigned short byteOrder)
    : m_byteOrder(byteOrder), m_file(std::make_unique<FileIO>(path)) {
  const char* p = path ? path : "";
  // The copied name includes its terminating zero, so the buffer can be used as a C string even
  // when path is null.
  m_name.assign(p, p + std::strlen(p) + 1);
  // Any order other than little-endian is taken as big-endian.
  setByteOrder(byteOrder == kTiffLittleEndian ? kTiffLittleEndian : kTiffBigEndian);
  m_lzw = std::make_unique<vxtiff::LzwEncoder>(this);
}

// The result of this implicit close is lost, so a caller that has to know whether the last strip
// reached the file must call CloseTiff itself.
cTiffLibrary::~cTiffLibrary() {
  // A new file dropped without CloseTiff is a cancelled save: FileIO discards
  // it. An existing file gets what was appended to it.
  if (isOpen() && !m_file->isNew()) CloseTiff();
}

// m_swap tells whether file and host order differ and serves data converted in memory. The readU
// and writeU helpers build numbers byte by byte from m_byteOrder and do not look at it.
void cTiffLibrary::setByteOrder(unsigned short order) {
  m_byteOrder = order;
  bool fileBig = order == kTiffBigEndian;
  bool hostBig = std::endian::native == std::endian::big;
  m_swap = fileBig != hostBig;
}

bool cTiffLibrary::isOpen() const { return m_file && m_file->isOpen(); }

// ------------------------------------------------------------ raw file I/O
bool cTiffLibrary::writeBytes(const void* data, unsigned int n) {
  // A partial transfer counts as failure, because the returned count must equal the full request.
  return m_file->FileWrite(static_cast<unsigned char*>(const_cast<void*>(data)), n) == static_cast<int>(n);
}
bool cTiffLibrary::readBytes(void* data, unsigned int n) {
  return m_file->FileRead(static_cast<unsigned char*>(data), n) == static_cast<int>(n);
}
// Success means that the position reached is exactly the one asked for.
bool cTiffLibrary::seek(LONGLONG offset) { return m_file->FileSeek(0, offset) == offset; }
// Returns the position at the end of the file, which is where new data goes; callers treat a
// negative result as failure.
LONGLONG cTiffLibrary::seekEnd() { return m_file->FileSeek(2, 0); }

bool cTiffLibrary::writeU16(WORD v) {
  unsigned char b[2];
  if (m_byteOrder == kTiffBigEndian) {
    b[0] = static_cast<unsigned char>(v >> 8);
    b[1] = static_cast<unsigned char>(v);
  } else {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
  }
  return writeBytes(b, 2);
}

bool cTiffLibrary::writeU32(DWORD v) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) {
    // The shifts run 24, 16, 8, 0 for a big-endian file and 0, 8, 16, 24 for a little-endian one,
    // so the host's own order does not matter.
    int shift = m_byteOrder == kTiffBigEndian ? 24 - 8 * i : 8 * i;
    b[i] = static_cast<unsigned char>(v >> shift);
  }
  return writeBytes(b, 4);
}

bool cTiffLibrary::readU16(WORD* v) {
  unsigned char b[2];
  // *v is left unchanged when the read fails.
  if (!readBytes(b, 2)) return false;
  *v = m_byteOrder == kTiffBigEndian ? static_cast<WORD>((b[0] << 8) | b[1]) : static_cast<WORD>((b[1] << 8) | b[0]);
  return true;
}

bool cTiffLibrary::readU32(DWORD* v) {
  unsigned char b[4];
  if (!readBytes(b, 4)) return false;
  DWORD r = 0;
  for (int i = 0; i < 4; ++i) {
    int shift = m_byteOrder == kTiffBigEndian ? 24 - 8 * i : 8 * i;
    r |= static_cast<DWORD>(b[i]) << shift;
  }
  *v = r;
  return true;
}

// Stops at the first failed read; values before it are already stored.
SHORT cTiffLibrary::ReadINT16(WORD* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!readU16(values + i)) return kTiffReadError;
  return kTiffOK;
}
SHORT cTiffLibrary::ReadINT32(DWORD* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!readU32(values + i)) return kTiffReadError;
  return kTiffOK;
}
SHORT cTiffLibrary::WriteINT16(const WORD* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!writeU16(values[i])) return kTiffWriteError;
  return kTiffOK;
}
SHORT cTiffLibrary::WriteINT32(const DWORD* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!writeU32(values[i])) return kTiffWriteError;
  return kTiffOK;
}

// Swapping is its own inverse, so the same call converts to file order and back.
void cTiffLibrary::ConvertINT16(WORD* values, int count) const {
  if (!m_swap) return;
  for (int i = 0; i < count; ++i) values[i] = Bswap(values[i]);
}

void cTiffLibrary::ConvertINT32(DWORD* values, int count) const {
  if (!m_swap) return;
  for (int i = 0; i < count; ++i) values[i] = Bswap(values[i]);
}

// Converts one entry in place. Whether the value field is an offset, a long or two shorts depends
// on type and count, so these two must be in host order when that is decided: they are swapped
// first on the way in and last on the way out.
void cTiffLibrary::ConvertEntry(TIFFENTRY* e, unsigned char toFile) const {
  if (!m_swap || !e) return;
  auto swapHead = [&]() {
    e->type = static_cast<SHORT>(Bswap(static_cast<WORD>(e->type)));
    e->count = Bswap(e->count);
  };
  if (!toFile) swapHead();  // host values before the decision
  e->tag = Bswap(e->tag);
  const LONGLONG bytes = static_cast<LONGLONG>(e->count) * TiffTypeSize(e->type);
  // More than four bytes of data means that the field holds a file offset, which swaps as one
  // 32-bit number. Three SHORTs take 6 bytes and use an offset; two take 4 and stay inline.
  if (bytes > 4 || IsLongType(e->type)) {
    e->value = Bswap(e->value);
  } else if (IsShortType(e->type)) {
    // Each half is swapped in its own place. A 32-bit swap would also exchange the two values.
    // Byte types need no swap at all.
    e->value = PackShorts(Bswap(ShortAt(e->value, 0)), Bswap(ShortAt(e->value, 1)));
  }
  if (toFile) swapHead();
}

void cTiffLibrary::ConvertEntries(unsigned char toFile) {
  for (int i = 0; i < m_entryCount; ++i) ConvertEntry(&m_entries[i], toFile);
}

// -------------------------------------------------------------------- file
SHORT cTiffLibrary::CreateTiff() {
  if (!m_file || m_file->isOpen()) return kTiffCannotCreate;
  if (m_file->FileCreate() < 0) return kTiffCannotCreate;
  // The order constant carries the two mark letters, one in each of its bytes.
  unsigned char mark[2] = {static_cast<unsigned char>(m_byteOrder >> 8), static_cast<unsigned char>(m_byteOrder)};
  m_written.clear();
  m_currentIFD = 0;
  m_decoder.reset();
  // The header is 8 bytes: mark, 42 and the link to the first directory. The link stays 0 until
  // PutSubfile finds it at offset 4 and patches it.
  if (!writeBytes(mark, 2) || !writeU16(42) || !writeU32(0)) return kTiffWriteError;
  return kTiffOK;
}

SHORT cTiffLibrary::OpenTiff() {
  if (!m_file) return kTiffCannotOpen;
  if (m_file->isOpen()) {
    // Opening while a file is already open closes that file and still reports an error, so the
    // caller has to call again.
    CloseTiff();
    return kTiffCannotOpen;
  }
  if (m_file->FileOpen() < 0) return kTiffCannotOpen;
  unsigned char mark[2];
  WORD magic = 0;
  bool ok = readBytes(mark, 2) && mark[0] == mark[1] && (mark[0] == 'M' || mark[0] == 'I');
  if (ok) {
    // The byte order must be set before the 42 is read, because readU16 depends on it.
    setByteOrder(mark[0] == 'M' ? kTiffBigEndian : kTiffLittleEndian);
    ok = readU16(&magic) && magic == 42;
  }
  if (!ok) {
    // A rejected file is closed again, so a later OpenTiff does not run into the already-open
    // case.
    m_file->FileClose();
    return kTiffNotTiff;
  }
  // Subfile indexes for UpdateSubfile count the directories written since this open, not those
  // already in the file.
  m_written.clear();
  m_currentIFD = 0;
  m_decoder.reset();
  return kTiffOK;
}

SHORT cTiffLibrary::CloseTiff() {
  if (!isOpen()) return kTiffNoFile;
  // Finishing the strip still writes LZW bytes and a byte count, so it must come before the flush
  // and the close. The later steps run even after a failure, and the first error is the one
  // returned.
  SHORT r = finishStrip();
  if (!flushOut() && r == kTiffOK) r = kTiffWriteError;
  m_decoder.reset();
  if (m_file->FileClose() != 0 && r == kTiffOK) r = kTiffWriteError;
  return r;
}

// ----------------------------------------------------------------- entries
int cTiffLibrary::findEntry(unsigned short tag) const {
  // The returned index holds until MakeEntry or DeleteEntry moves entries, or GetSubfile or
  // CreateSubfile replaces the table.
  for (int i = 0; i < m_entryCount; ++i)
    if (m_entries[i].tag == tag) return i;
  return -1;
}

// Adds an entry, or replaces the one with the same tag, in memory. value is the number itself when
// the data fits in four bytes and is then packed; otherwise it is the file offset of data already
// written. One SHORT is packed, while one RATIONAL takes 8 bytes and passes an offset.
SHORT cTiffLibrary::MakeEntry(unsigned short tag, short type, int value, int count) {
  DWORD v = static_cast<DWORD>(value);
  if (static_cast<LONGLONG>(count) * TiffTypeSize(type) <= 4) v = PackValue(type, v);
  // Inserting before the first tag that is not smaller keeps the table in ascending order, as TIFF
  // requires of a directory.
  int i = 0;
  while (i < m_entryCount && m_entries[i].tag < tag) ++i;
  if (i < m_entryCount && m_entries[i].tag == tag) {
    m_entries[i] = {tag, type, static_cast<DWORD>(count), v};
    return kTiffOK;
  }
  // Room is checked after the replace case, so a full table still accepts new values for tags it
  // has.
  if (m_entryCount >= kMaxEntries) return kTiffNoFile;
  // The ranges overlap, hence memmove; it shifts the larger tags up by one slot.
  std::memmove(m_entries.data() + i + 1, m_entries.data() + i, sizeof(TIFFENTRY) * static_cast<std::size_t>(m_entryCount - i));
  m_entries[i] = {tag, type, static_cast<DWORD>(count), v};
  ++m_entryCount;
  return kTiffOK;
}

// Stores an array given in host order. Up to four bytes go into the entry itself; anything longer
// is appended to the file and the entry gets its offset. For ASCII, a count of 0 means a
// zero-terminated string, measured here with its terminator.
SHORT cTiffLibrary::PutEntryData(unsigned short tag, short type, const unsigned char* data, int count) {
  if (type == kTiffASCII && count == 0) count = static_cast<int>(std::strlen(reinterpret_cast<const char*>(data))) + 1;
  if (count < 0) return kTiffWriteError;
  int size = TiffTypeSize(type);
  LONGLONG total = static_cast<LONGLONG>(size) * count;
  if (total <= 4) {
    DWORD v = 0;
    if (IsShortType(type)) {
      WORD w[2] = {0, 0};
      std::memcpy(w, data, static_cast<std::size_t>(total));
      v = PackShorts(w[0], w[1]);
    } else {
      std::memcpy(&v, data, static_cast<std::size_t>(total));
    }
    // The field is stored packed: insert with a raw value.
    SHORT r = MakeEntry(tag, type, 0, count);
    if (r != kTiffOK) return r;
    // MakeEntry can pack one number, but v may hold two shorts or up to four bytes, so the
    // finished field is put in afterwards.
    m_entries[findEntry(tag)].value = v;
    return kTiffOK;
  }
  if (!isOpen()) return kTiffNoFile;
  LONGLONG at = seekEnd();
  // Offsets in the file are 32 bits wide, so the data must end within that range.
  if (at < 0 || at + total > 0xFFFFFFFFll) return kTiffWriteError;
  bool ok = true;
  // Elements are written one at a time because each has to be brought into the file's byte order
  // by its own width.
  for (int i = 0; ok && i < count; ++i) {
    const unsigned char* p = data + static_cast<std::ptrdiff_t>(i) * size;
    if (IsShortType(type)) {
      WORD w;
      std::memcpy(&w, p, 2);
      ok = writeU16(w);
    } else if (IsLongType(type)) {
      DWORD d;
      std::memcpy(&d, p, 4);
      ok = writeU32(d);
    } else if (type == kTiffRATIONAL || type == kTiffSRATIONAL) {
      DWORD d[2];
      std::memcpy(d, p, 8);
      ok = writeU32(d[0]) && writeU32(d[1]);
    } else if (type == kTiffDOUBLE) {
      std::uint64_t q;
      std::memcpy(&q, p, 8);
      DWORD hi = static_cast<DWORD>(q >> 32), lo = static_cast<DWORD>(q);
      // The two halves of a double follow the file order as well: high half first in a big-endian
      // file, low half first otherwise.
      ok = m_byteOrder == kTiffBigEndian ? writeU32(hi) && writeU32(lo) : writeU32(lo) && writeU32(hi);
    } else {
      ok = writeBytes(p, 1);
    }
  }
  // One zero byte evens out a string of odd length, so whatever follows it keeps the same even
  // alignment. The count stored in the entry does not include the padding.
  if (ok && type == kTiffASCII && (count & 1)) {
    unsigned char zero = 0;
    ok = writeBytes(&zero, 1);
  }
  if (!ok) return kTiffWriteError;
  // The entry is made after the data is complete, so a failed write leaves the table without an
  // offset to half-written data.
  return MakeEntry(tag, type, static_cast<int>(static_cast<DWORD>(at)), count);
}

// Changes one value of a directory that is already on disk at m_currentIFD. A count below 2 means
// that the value lives in the entry; otherwise the entry holds the offset of an array and index
// selects the element.
SHORT cTiffLibrary::UpdateEntry(short type, short index, int count, int value, unsigned short tag) {
  if (!isOpen()) return -1;
  int pos = findEntry(tag);
  if (pos < 0) return kTiffNoEntry;
  TIFFENTRY& e = m_entries[pos];
  if (count < 2) {
    // The position comes from the entry's place in memory, so the table must still match the
    // directory as written. With the directory at 1000 and pos 3, the value field is at 1000 + 2 +
    // 36 + 8 = 1046.
    if (!seek(static_cast<LONGLONG>(m_currentIFD) + 2 + 12 * pos + 8)) return kTiffWriteError;
    bool ok = IsShortType(type) ? writeU16(static_cast<WORD>(value)) && writeU16(0) : writeU32(static_cast<DWORD>(value));
    if (!ok) return kTiffWriteError;
    // The table in memory follows the file, so later lookups and a rewrite of the directory see
    // the new value.
    e.value = PackValue(type, static_cast<DWORD>(value));
    return kTiffOK;
  }
  if (index < 0 || static_cast<DWORD>(index) >= e.count) return kTiffWriteError;
  int size = IsShortType(type) ? 2 : 4;
  // For a LONG array at 2000, index 5 is written at 2020. The entry itself does not change, since
  // it holds the array's offset.
  if (!seek(static_cast<LONGLONG>(e.value) + static_cast<LONGLONG>(index) * size)) return kTiffWriteError;
  bool ok = size == 2 ? writeU16(static_cast<WORD>(value)) : writeU32(static_cast<DWORD>(value));
  return ok ? kTiffOK : kTiffWriteError;
}

SHORT cTiffLibrary::DeleteEntry(unsigned short tag) {
  int i = findEntry(tag);
  if (i < 0) return kTiffNoEntry;
  // Closes the gap and so keeps the tag order. This touches memory alone; a directory on disk
  // keeps the entry until it is written again.
  std::memmove(m_entries.data() + i, m_entries.data() + i + 1,
               sizeof(TIFFENTRY) * static_cast<std::size_t>(m_entryCount - i - 1));
  --m_entryCount;
  return kTiffOK;
}

SHORT cTiffLibrary::GetTagData(unsigned short tag, TIFFENTRY* entry) const {
  int i = findEntry(tag);
  if (i < 0) return kTiffNoEntry;
  *entry = m_entries[i];
  return kTiffOK;
}

SHORT cTiffLibrary::IndexEntry(short i, TIFFENTRY* entry) const {
  if (i < 0 || i >= m_entryCount) return kTiffNoEntry;
  *entry = m_entries[i];
  return kTiffOK;
}

SHORT cTiffLibrary::GetEntryData(unsigned short tag, int first, int count, int maxBytes, short* type, int* total,
                                 unsigned char* out) {
  int i = findEntry(tag);
  if (i < 0) return kTiffNoEntry;
  const TIFFENTRY& e = m_entries[i];
  // Type and total are reported before the range checks, so a caller can learn the size of an
  // entry even when nothing is copied.
  if (type) *type = e.type;
  if (total) *total = static_cast<int>(std::min<DWORD>(e.count, 0x7FFFFFFF));
  int size = TiffTypeSize(e.type);
  // An unknown type or an index outside the entry returns kTiffOK with out untouched. Callers have
  // to compare total with what they asked for.
  if (size == 0 || first < 0 || static_cast<DWORD>(first) >= e.count) return kTiffOK;
  LONGLONG avail = static_cast<LONGLONG>(e.count) - first;
  // A negative count asks for everything from first onwards.
  LONGLONG n = count < 0 ? avail : std::min<LONGLONG>(count, avail);
  // maxBytes is rounded down to whole elements: 8 bytes hold four SHORTs, but one RATIONAL.
  n = std::min<LONGLONG>(n, maxBytes / size);
  if (n <= 0) return kTiffOK;
  LONGLONG bytes = static_cast<LONGLONG>(e.count) * size;
  // The test uses the size of the whole entry, not of the part requested, because that decides
  // whether the field is data or an offset.
  if (bytes <= 4) {
    if (IsShortType(e.type)) {
      for (LONGLONG k = 0; k < n; ++k) {
        WORD w = ShortAt(e.value, static_cast<int>(first + k));
        std::memcpy(out + 2 * k, &w, 2);
      }
    } else {
      std::memcpy(out, reinterpret_cast<const unsigned char*>(&e.value) + static_cast<std::ptrdiff_t>(first) * size,
                  static_cast<std::size_t>(n * size));
    }
    return kTiffOK;
  }
  if (!isOpen()) return kTiffReadError;
  LONGLONG at = static_cast<LONGLONG>(e.value) + static_cast<LONGLONG>(first) * size;
  // The range is checked against the file size before reading, so a damaged count or offset ends
  // in an error here.
  if (at + n * size > m_file->size() || !seek(at)) return kTiffReadError;
  for (LONGLONG k = 0; k < n; ++k) {
    unsigned char* p = out + k * size;
    bool ok;
    if (IsShortType(e.type)) {
      WORD w = 0;
      ok = readU16(&w);
      std::memcpy(p, &w, 2);
    } else if (IsLongType(e.type)) {
      DWORD d = 0;
      ok = readU32(&d);
      std::memcpy(p, &d, 4);
    } else if (e.type == kTiffRATIONAL || e.type == kTiffSRATIONAL) {
      DWORD d[2] = {0, 0};
      ok = readU32(d) && readU32(d + 1);
      std::memcpy(p, d, 8);
    } else if (e.type == kTiffDOUBLE) {
      DWORD a = 0, b = 0;
      ok = readU32(&a) && readU32(&b);
      // In a big-endian file the first word read is the high half of the double; in a
      // little-endian file it is the low half.
      std::uint64_t q = m_byteOrder == kTiffBigEndian ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
      std::memcpy(p, &q, 8);
    } else {
      ok = readBytes(p, 1);
    }
    if (!ok) return kTiffReadError;
  }
  return kTiffOK;
}

// Reads one value and widens it to 32 bits. For a RATIONAL this gives the numerator, the first
// four bytes.
SHORT cTiffLibrary::GetEntry(unsigned short tag, int index, short* type, int* total, DWORD* value) {
  unsigned char buf[8] = {};
  short t = 0;
  int n = 0;
  SHORT r = GetEntryData(tag, index, 1, 8, &t, &n, buf);
  if (r != kTiffOK) return r;
  if (type) *type = t;
  if (total) *total = n;
  // GetEntryData reports success for an index out of range, so it is caught here; otherwise the
  // zeroed buffer would pass for a real value.
  if (index < 0 || index >= n || TiffTypeSize(t) == 0) return kTiffNoEntry;
  DWORD v = 0;
  switch (t) {
    case kTiffSHORT: { WORD w; std::memcpy(&w, buf, 2); v = w; break; }
    // Signed types are sign-extended: an SSHORT of 0xFFFF becomes 0xFFFFFFFF, which is -1 once
    // cast back to LONG.
    case kTiffSSHORT: { SHORT w; std::memcpy(&w, buf, 2); v = static_cast<DWORD>(static_cast<LONG>(w)); break; }
    case kTiffSBYTE: v = static_cast<DWORD>(static_cast<LONG>(static_cast<signed char>(buf[0]))); break;
    case kTiffBYTE: case kTiffASCII: case kTiffUNDEFINED: v = buf[0]; break;
    default: std::memcpy(&v, buf, 4); break;
  }
  if (value) *value = v;
  return kTiffOK;
}

int cTiffLibrary::GetNumberStrips() const {
  // Zero or a negative RowsPerStrip means that the whole image is one strip, or one strip per
  // sample when the planes are stored apart.
  if (RowsPerStrip == -1 || RowsPerStrip <= 0) return PlanarConfiguration == 2 ? std::max<int>(SamplesPerPixel, 1) : 1;
  // Rounds up so that a short last strip counts: 1000 rows at 300 per strip give 1299 / 300 = 4
  // strips, and 12 with three separate planes.
  LONGLONG n = (static_cast<LONGLONG>(ImageLength) + RowsPerStrip - 1) / RowsPerStrip;
  if (n < 1) n = 1;
  if (PlanarConfiguration == 2) n *= std::max<int>(SamplesPerPixel, 1);
  return static_cast<int>(std::min<LONGLONG>(n, 0x7FFFFFFF));
}

// ---------------------------------------------------------------- subfiles
SHORT cTiffLibrary::CreateSubfile() {
  // Sets the defaults of a new image: one 1-bit sample, uncompressed, one strip, 300 dots per
  // inch. Nothing is written until PutSubfile.
  NewSubfileType = 0;
  ImageWidth = 0;
  ImageLength = 0;
  RowsPerStrip = -1;
  SamplesPerPixel = 1;
  Compression = 1;
  PhotometricInterpretation = 0;
  PlanarConfiguration = 1;
  XResolution[0] = YResolution[0] = 300;
  XResolution[1] = YResolution[1] = 1;
  ResolutionUnit = 2;
  for (auto& b : BitsPerSample) b = 1;
  ImageWidthType = ImageLengthType = RowsPerStripType = StripOffsetsType = StripByteCountsType = kTiffLONG;
  // The table is emptied here, so extra entries for the new image must be added after this call
  // and before PutSubfile.
  m_entryCount = 0;
  return kTiffOK;
}

SHORT cTiffLibrary::checkDescription() const {
  // The sample limit also keeps indexes into BitsPerSample and the fixed arrays of kMaxSamples
  // within bounds.
  if (SamplesPerPixel < 1 || SamplesPerPixel > kMaxSamples) return kTiffNotTiff;
  if (PlanarConfiguration != 1 && PlanarConfiguration != 2) return kTiffNotTiff;
  for (int i = 0; i < SamplesPerPixel; ++i)
    if (BitsPerSample[i] < 1 || BitsPerSample[i] > 32) return kTiffNotTiff;
  return kTiffOK;
}

// The line size depends on the plane when planes are separate, so PutImage and GetImage compute it
// anew on every call.
void cTiffLibrary::computeLineSizes(int plane) {
  LONGLONG bits = 0;
  // Clamping keeps the array indexes in range even if the fields have not been checked yet.
  int spp = std::clamp<int>(SamplesPerPixel, 1, kMaxSamples);
  if (PlanarConfiguration == 2) {
    bits = BitsPerSample[std::clamp(plane, 0, spp - 1)];
  } else {
    for (int i = 0; i < spp; ++i) bits += BitsPerSample[i];
  }
  // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, and 10 pixels
  // of three 8-bit samples take 30.
  LONGLONG bytes = (bits * ImageWidth + 7) / 8;
  m_bitsPerPixel = static_cast<int>(bits);
  m_bytesPerLine = static_cast<int>(std::min<LONGLONG>(bytes, 0x7FFFFFFF));
}

// Decides whether row bytes are swapped between file and host order. Rows that mix 16-bit samples
// with other depths pass through as they are.
bool cTiffLibrary::allSamples16() const {
  int spp = std::clamp<int>(SamplesPerPixel, 1, kMaxSamples);
  for (int i = 0; i < spp; ++i)
    if (BitsPerSample[i] != 16) return false;
  return true;
}

// Makes the strip offset (273) and byte count (279) entries with zero values, which PutImage fills
// in through UpdateEntry as data arrives.
SHORT cTiffLibrary::stripEntries() {
  if ((StripOffsetsType != kTiffSHORT && StripOffsetsType != kTiffLONG) ||
      (StripByteCountsType != kTiffSHORT && StripByteCountsType != kTiffLONG))
    return kTiffNotTiff;
  int n = GetNumberStrips();
  if (n > 1) {
    LONGLONG at = seekEnd();
    if (at < 0) return kTiffWriteError;
    // Four bytes per strip are enough for either array, since the types were limited to SHORT and
    // LONG above.
    std::vector<unsigned char> zeros(static_cast<std::size_t>(n) * 4, 0);
    DWORD offsets = static_cast<DWORD>(at);
    if (!writeBytes(zeros.data(), static_cast<unsigned>(n * TiffTypeSize(StripOffsetsType)))) return kTiffWriteError;
    // The counts follow the offsets directly: four LONG offsets at 1000 put the counts at 1016.
    DWORD counts = static_cast<DWORD>(at + static_cast<LONGLONG>(n) * TiffTypeSize(StripOffsetsType));
    if (!writeBytes(zeros.data(), static_cast<unsigned>(n * TiffTypeSize(StripByteCountsType)))) return kTiffWriteError;
    SHORT r = MakeEntry(273, static_cast<short>(StripOffsetsType), static_cast<int>(offsets), n);
    if (r == kTiffOK) r = MakeEntry(279, static_cast<short>(StripByteCountsType), static_cast<int>(counts), n);
    return r;
  }
  // A single strip needs no array; its offset and count sit in the entries themselves.
  SHORT r = MakeEntry(273, static_cast<short>(StripOffsetsType), 0, 1);
  if (r == kTiffOK) r = MakeEntry(279, static_cast<short>(StripByteCountsType), 0, 1);
  return r;
}

// Rebuilds the standard entries from the public fields. Entries with other tags stay in the table
// and are written with the rest.
SHORT cTiffLibrary::entriesFromDescription() {
  SHORT r = checkDescription();
  // Keeps the first error. The argument is evaluated before step is entered, so calls that append
  // to the file carry their own test of r.
  auto step = [&](SHORT s) {
    if (r == kTiffOK) r = s;
  };
  if (r != kTiffOK) return r;
  step(MakeEntry(254, kTiffLONG, static_cast<int>(NewSubfileType), 1));
  step(MakeEntry(256, static_cast<short>(ImageWidthType), static_cast<int>(ImageWidth), 1));
  step(MakeEntry(257, static_cast<short>(ImageLengthType), static_cast<int>(ImageLength), 1));
  WORD bps[kMaxSamples];
  for (int i = 0; i < SamplesPerPixel; ++i) bps[i] = static_cast<WORD>(BitsPerSample[i]);
  // One or two sample sizes fit inside the entry; three take 6 bytes and go to the end of the
  // file.
  if (r == kTiffOK) step(PutEntryData(258, kTiffSHORT, reinterpret_cast<unsigned char*>(bps), SamplesPerPixel));
  step(MakeEntry(259, kTiffSHORT, Compression, 1));
  step(MakeEntry(262, kTiffSHORT, PhotometricInterpretation, 1));
  step(MakeEntry(277, kTiffSHORT, SamplesPerPixel, 1));
  // In a LONG field, -1 is stored as 0xFFFFFFFF, which GetSubfile turns back into one strip for
  // the whole image.
  step(MakeEntry(278, static_cast<short>(RowsPerStripType), RowsPerStrip, 1));
  if (r == kTiffOK) step(stripEntries());
  if (r == kTiffOK) step(PutEntryData(282, kTiffRATIONAL, reinterpret_cast<unsigned char*>(XResolution), 1));
  if (r == kTiffOK) step(PutEntryData(283, kTiffRATIONAL, reinterpret_cast<unsigned char*>(YResolution), 1));
  // Left out for one sample, where GetSubfile falls back to the same default of 1.
  if (SamplesPerPixel > 1) step(MakeEntry(284, kTiffSHORT, PlanarConfiguration, 1));
  step(MakeEntry(296, kTiffSHORT, ResolutionUnit, 1));
  return r;
}

// Writes the entry count, 12 bytes per entry and the link to the next directory. With 13 entries
// this takes 2 + 156 + 4 = 162 bytes.
bool cTiffLibrary::writeIFD(DWORD at, DWORD next) {
  if (!seek(at) || !writeU16(static_cast<WORD>(m_entryCount))) return false;
  for (int i = 0; i < m_entryCount; ++i) {
    const TIFFENTRY& e = m_entries[i];
    if (!writeU16(e.tag) || !writeU16(static_cast<WORD>(e.type)) || !writeU32(e.count)) return false;
    LONGLONG bytes = static_cast<LONGLONG>(e.count) * TiffTypeSize(e.type);
    bool ok;
    // The same three cases as in ConvertEntry: an offset or long, two shorts, or raw bytes whose
    // order is already right.
    if (bytes > 4 || IsLongType(e.type)) ok = writeU32(e.value);
    else if (IsShortType(e.type)) ok = writeU16(ShortAt(e.value, 0)) && writeU16(ShortAt(e.value, 1));
    else ok = writeBytes(&e.value, 4);
    if (!ok) return false;
  }
  return writeU32(next);
}

// Appends the current description as a new last directory. The order matters: the old strip is
// finished while its entries are still in the table, data outside the entries is written next,
// then the directory, and last the link that makes it reachable.
SHORT cTiffLibrary::PutSubfile() {
  if (!isOpen()) return kTiffNoFile;
  SHORT r = finishStrip();
  if (r != kTiffOK) return r;
  m_decoder.reset();
  TIFFENTRY old;
  if (GetTagData(kTagSubfileType, &old) == kTiffOK) {
    DWORD v = 0;
    GetEntry(kTagSubfileType, 0, nullptr, nullptr, &v);
    if (v == 2 || v == 3) {
      // The old value 2, a reduced image, is bit 0 of the new field, and the old value 3, a page
      // of several, is bit 1, which has the value 2.
      NewSubfileType = v == 2 ? 1 : 2;
      DeleteEntry(kTagSubfileType);
    }
  }
  r = entriesFromDescription();
  if (r != kTiffOK) return r;
  LONGLONG at = seekEnd();
  if (at < 0) return kTiffWriteError;
  // A directory must begin at an even offset, so one filler byte is written if needed.
  if (at & 1) {
    unsigned char zero = 0;
    if (!writeBytes(&zero, 1)) return kTiffWriteError;
    ++at;
  }
  // The 6 bytes are the entry count and the next link that surround the entries.
  if (at + 6 + 12ll * m_entryCount > 0xFFFFFFFFll) return kTiffWriteError;
  DWORD pos = static_cast<DWORD>(at);
  // The number of entries is remembered because it is the space UpdateSubfile may fill later.
  m_written.push_back({pos, m_entryCount});
  if (!writeIFD(pos, 0)) return kTiffWriteError;
  unsigned int link = 0;
  // Index -1 yields the position of the zero link that ends the chain, which is 4 in a file
  // without directories.
  if (IndexSubfile(-1, &link) != 1) return kTiffWriteError;
  if (!seek(link) || !writeU32(pos)) return kTiffWriteError;
  // From here on, UpdateEntry patches this directory.
  m_currentIFD = pos;
  computeLineSizes(0);
  return kTiffOK;
}

// Strip offsets and counts are accepted as SHORT or LONG; any other type gives kTiffNotTiff.
SHORT cTiffLibrary::stripValue(unsigned short tag, int index, DWORD* value) {
  short type = 0;
  int total = 0;
  SHORT r = GetEntry(tag, index, &type, &total, value);
  if (r == kTiffOK && type != kTiffSHORT && type != kTiffLONG) return kTiffNotTiff;
  return r;
}

bool cTiffLibrary::collectStrips(std::vector<DWORD>* offsets, std::vector<DWORD>* counts) {
  TIFFENTRY e;
  if (GetTagData(273, &e) != kTiffOK) return false;
  for (DWORD s = 0; s < e.count; ++s) {
    DWORD o = 0, c = 0;
    if (stripValue(273, static_cast<int>(s), &o) != kTiffOK) return false;
    // A missing or short count array is tolerated and leaves the count at 0.
    stripValue(279, static_cast<int>(s), &c);
    offsets->push_back(o);
    counts->push_back(c);
  }
  return true;
}

// Rewrites, in its old place, a directory made by PutSubfile, using the current fields. index
// follows the order of the PutSubfile calls since the file was created or opened.
SHORT cTiffLibrary::UpdateSubfile(unsigned short index) {
  if (!isOpen()) return kTiffNoFile;
  if (index >= m_written.size()) return kTiffWriteError;
  const WrittenSubfile w = m_written[index];
  if (w.offset == 0 || (w.offset & 1)) return kTiffWriteError;
  SHORT r = finishStrip();
  if (r != kTiffOK) return r;
  m_decoder.reset();
  // What the strips hold now is carried into the new strip entries.
  std::vector<DWORD> offsets, counts;
  // This must run before entriesFromDescription, which replaces both strip entries with zeroed
  // ones.
  collectStrips(&offsets, &counts);
  DWORD next = 0;
  // The link to the next directory sits after the old entries and is saved so that the rewrite
  // keeps the chain: at offset 1000 with 13 entries it is read from 1158.
  if (!seek(static_cast<LONGLONG>(w.offset) + 2 + 12ll * w.entries) || !readU32(&next)) return kTiffWriteError;
  r = entriesFromDescription();
  if (r != kTiffOK) return r;
  if (m_entryCount > w.entries) return kTiffWriteError;  // would overwrite what follows the IFD
  m_currentIFD = w.offset;
  computeLineSizes(0);
  TIFFENTRY so, sc;
  GetTagData(273, &so);
  GetTagData(279, &sc);
  LONGLONG rps = RowsPerStrip <= 0 ? ImageLength : RowsPerStrip;
  LONGLONG perPlane = std::max<LONGLONG>(1, (static_cast<LONGLONG>(ImageLength) + rps - 1) / std::max<LONGLONG>(rps, 1));
  for (DWORD s = 0; s < so.count && s < offsets.size(); ++s) {
    DWORD count = counts[s];
    if (Compression == 1) {
      // If the image height was cut, an uncompressed strip may now hold fewer rows than before.
      // With 100 rows per strip and 250 rows in all, strip 2 starts at row 200 and keeps 50, so at
      // 30 bytes a line its count is at most 1500.
      LONGLONG first = static_cast<LONGLONG>(s % perPlane) * rps;
      LONGLONG rows = std::clamp<LONGLONG>(static_cast<LONGLONG>(ImageLength) - first, 0, rps);
      count = static_cast<DWORD>(std::min<LONGLONG>(count, rows * m_bytesPerLine));
    }
    // A single strip is set in memory and reaches the file with writeIFD below; array elements lie
    // outside the directory and are patched on disk at once.
    if (so.count < 2) {
      int i = findEntry(273), j = findEntry(279);
      m_entries[i].value = PackValue(so.type, offsets[s]);
      m_entries[j].value = PackValue(sc.type, count);
    } else {
      if (UpdateEntry(so.type, static_cast<short>(s), static_cast<int>(so.count), static_cast<int>(offsets[s]), 273) != kTiffOK ||
          UpdateEntry(sc.type, static_cast<short>(s), static_cast<int>(sc.count), static_cast<int>(count), 279) != kTiffOK)
        return kTiffWriteError;
    }
  }
  if (!writeIFD(w.offset, next)) return kTiffWriteError;
  return kTiffOK;
}

// Walks the chain of directories and returns 1 or 0, not a status code. index counts from 0, and
// -1 asks for the position of the final link instead of a directory.
SHORT cTiffLibrary::IndexSubfile(short index, unsigned int* offset) {
  if (!isOpen()) return 0;
  LONGLONG size = m_file->size();
  DWORD link = 4, cur = 0;
  if (!seek(4) || !readU32(&cur)) return 0;
  std::set<DWORD> seen;
  for (int i = 0;; ++i) {
    if (cur == 0) {
      if (index == -1) {
        *offset = link;
        return 1;
      }
      return 0;
    }
    if (i == index) {
      *offset = cur;
      return 1;
    }
    if (!seen.insert(cur).second) return 0;  // the chain loops
    WORD n = 0;
    // A directory cannot start inside the 8-byte header, and both its count and its link must lie
    // within the file.
    if (cur < 8 || cur + 2ll > size || !seek(cur) || !readU16(&n)) return 0;
    // The link follows the entries: a directory at 8 with 10 entries has it at 8 + 2 + 120 = 130.
    link = static_cast<DWORD>(cur + 2 + 12u * n);
    if (link + 4ll > size || !seek(link) || !readU32(&cur)) return 0;
  }
}

// Loads a directory into the table and the public fields and makes it the current one. An open
// strip is finished first, because its byte count belongs to the table about to be replaced.
SHORT cTiffLibrary::GetSubfile(short index) {
  if (!isOpen()) return kTiffNoFile;
  SHORT r = finishStrip();
  if (r != kTiffOK) return r;
  m_decoder.reset();
  unsigned int at = 0;
  if (IndexSubfile(index, &at) != 1) return kTiffReadError;
  WORD n = 0;
  if (!seek(at) || !readU16(&n)) return kTiffReadError;
  if (n == 0 || n > kMaxReadEntries) return kTiffNotTiff;
  if (at + 2ll + 12ll * n > m_file->size()) return kTiffReadError;  // entries past the end of the file
  m_entryCount = 0;
  // A directory read from a file may need more room than the table has, so it grows to fit.
  if (m_entries.size() < n) m_entries.resize(n);
  for (int i = 0; i < n; ++i) {
    WORD tag = 0, type = 0;
    DWORD count = 0;
    unsigned char raw[4];
    // The value is read as raw bytes because its layout is not known until type and count are.
    if (!readU16(&tag) || !readU16(&type) || !readU32(&count) || !readBytes(raw, 4)) return kTiffReadError;
    LONGLONG bytes = static_cast<LONGLONG>(count) * TiffTypeSize(type);
    DWORD v = 0;
    auto u32 = [&]() {
      return m_byteOrder == kTiffBigEndian
                 ? (DWORD(raw[0]) << 24) | (DWORD(raw[1]) << 16) | (DWORD(raw[2]) << 8) | raw[3]
                 : (DWORD(raw[3]) << 24) | (DWORD(raw[2]) << 16) | (DWORD(raw[1]) << 8) | raw[0];
    };
    auto u16 = [&](int k) {
      return m_byteOrder == kTiffBigEndian ? static_cast<WORD>((raw[2 * k] << 8) | raw[2 * k + 1])
                                           : static_cast<WORD>((raw[2 * k + 1] << 8) | raw[2 * k]);
    };
    if (bytes > 4 || IsLongType(type)) v = u32();
    else if (IsShortType(type)) v = PackShorts(u16(0), u16(1));
    else std::memcpy(&v, raw, 4);
    // Entries keep the order they have in the file; findEntry scans from the start and does not
    // depend on sorting.
    m_entries[m_entryCount++] = {tag, static_cast<SHORT>(type), count, v};
  }
  m_currentIFD = at;

  TIFFENTRY e;
  DWORD v = 0;
  // Width, length and strip offsets are required. Byte counts are not, since GetImage can bound a
  // strip by the end of the file.
  if (GetTagData(256, &e) != kTiffOK || (e.type != kTiffSHORT && e.type != kTiffLONG)) return kTiffNotTiff;
  ImageWidthType = static_cast<WORD>(e.type);
  GetEntry(256, 0, nullptr, nullptr, &ImageWidth);
  if (GetTagData(257, &e) != kTiffOK || (e.type != kTiffSHORT && e.type != kTiffLONG)) return kTiffNotTiff;
  ImageLengthType = static_cast<WORD>(e.type);
  GetEntry(257, 0, nullptr, nullptr, &ImageLength);
  if (GetTagData(273, &e) != kTiffOK || (e.type != kTiffSHORT && e.type != kTiffLONG) || e.count == 0)
    return kTiffNotTiff;
  StripOffsetsType = static_cast<WORD>(e.type);
  if (GetTagData(279, &e) == kTiffOK) StripByteCountsType = static_cast<WORD>(e.type);

  // Absent fields take the TIFF defaults.
  SamplesPerPixel = 1;
  // Limiting the value before the cast stops a large number from wrapping into a valid one: 65537
  // would otherwise become 1.
  if (GetEntry(277, 0, nullptr, nullptr, &v) == kTiffOK) SamplesPerPixel = static_cast<SHORT>(std::min<DWORD>(v, 0x7FFF));
  if (SamplesPerPixel < 1 || SamplesPerPixel > kMaxSamples) return kTiffNotTiff;
  for (auto& b : BitsPerSample) b = 1;
  WORD bps[kMaxSamples];
  short t = 0;
  int total = 0;
  if (GetEntryData(258, 0, kMaxSamples, sizeof bps, &t, &total, reinterpret_cast<unsigned char*>(bps)) == kTiffOK) {
    // An entry without values names no sample size at all.
    if (t != kTiffSHORT || total < 1) return kTiffNotTiff;
    int got = std::min(total, static_cast<int>(kMaxSamples));
    // When there are fewer sizes than samples, the last one is repeated, so a single 8 with three
    // samples gives 8, 8, 8.
    for (int i = 0; i < kMaxSamples; ++i) BitsPerSample[i] = static_cast<SHORT>(bps[std::min(i, got - 1)]);
  }
  Compression = 1;
  if (GetEntry(259, 0, nullptr, nullptr, &v) == kTiffOK) Compression = static_cast<WORD>(v);
  if (GetEntry(262, 0, nullptr, nullptr, &v) == kTiffOK) PhotometricInterpretation = static_cast<SHORT>(v);
  DWORD rat[2];
  XResolution[0] = YResolution[0] = 300;
  XResolution[1] = YResolution[1] = 1;
  if (GetEntryData(282, 0, 1, 8, &t, &total, reinterpret_cast<unsigned char*>(rat)) == kTiffOK && t == kTiffRATIONAL) {
    XResolution[0] = rat[0];
    XResolution[1] = rat[1];
  }
  if (GetEntryData(283, 0, 1, 8, &t, &total, reinterpret_cast<unsigned char*>(rat)) == kTiffOK && t == kTiffRATIONAL) {
    YResolution[0] = rat[0];
    YResolution[1] = rat[1];
  }
  PlanarConfiguration = 1;
  if (GetEntry(284, 0, nullptr, nullptr, &v) == kTiffOK) PlanarConfiguration = static_cast<WORD>(v);
  ResolutionUnit = 2;
  if (GetEntry(296, 0, nullptr, nullptr, &v) == kTiffOK) ResolutionUnit = static_cast<WORD>(v);
  NewSubfileType = 0;
  if (GetEntry(254, 0, nullptr, nullptr, &v) == kTiffOK) NewSubfileType = v;
  RowsPerStrip = static_cast<LONG>(ImageLength);
  if (GetTagData(278, &e) == kTiffOK) {
    RowsPerStripType = static_cast<WORD>(e.type);
    if (GetEntry(278, 0, nullptr, nullptr, &v) == kTiffOK) {
      LONG rps = static_cast<LONG>(v);
      // Values from 1 to ImageLength are used. Zero, 0xFFFFFFFF (-1 here) and anything larger than
      // the image leave the whole image as one strip.
      if (rps > 0 && v <= ImageLength) RowsPerStrip = rps;
    }
  }
  // Zero parts are replaced one by one, so that neither numerator nor denominator of a resolution
  // stays 0.
  if (XResolution[0] == 0) XResolution[0] = 300;
  if (XResolution[1] == 0) XResolution[1] = 1;
  if (YResolution[0] == 0) YResolution[0] = 300;
  if (YResolution[1] == 0) YResolution[1] = 1;
  if (ResolutionUnit == 0) ResolutionUnit = 2;
  r = checkDescription();
  if (r != kTiffOK) return r;
  // Row numbers are passed as int, hence the upper limit on the length.
  if (ImageWidth == 0 || ImageLength == 0 || ImageLength > 0x7FFFFFFF) return kTiffNotTiff;
  LONGLONG bits = 0;
  for (int i = 0; i < SamplesPerPixel; ++i) bits += BitsPerSample[i];
  // computeLineSizes would cap a line that is too long rather than fail, so it is rejected here.
  // The sum covers all samples and so is an upper bound for separate planes too.
  if ((bits * ImageWidth + 7) / 8 > 0x7FFFFFFF) return kTiffNotTiff;
  computeLineSizes(0);
  return kTiffOK;
}

// -------------------------------------------------------------------- rows
namespace {
// The last byte of an odd length stays where it is.
void Swap16(unsigned char* p, std::size_t bytes) {
  for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}
}  // namespace

// Ends the open LZW stream, if there is one, and records the strip's final byte count. Without an
// open strip it does nothing and succeeds.
SHORT cTiffLibrary::finishStrip() {
  if (m_openStrip < 0) return kTiffOK;
  int s = m_openStrip;
  // Cleared before anything can fail, so a later close does not try to end the same stream again.
  m_openStrip = -1;
  // The stream goes on at the end of the file, wherever the last entry
  // update left the file position.
  if (seekEnd() < 0) return kTiffWriteError;
  // With the count reset, produced() covers just the bytes of finish; those of earlier calls are
  // already in m_stripCounter.
  m_lzw->resetCount();
  m_lzw->finish();
  m_stripCounter += m_lzw->produced();
  if (m_lzw->failed()) return kTiffWriteError;
  TIFFENTRY e;
  if (GetTagData(279, &e) != kTiffOK) return kTiffWriteError;
  return UpdateEntry(e.type, static_cast<short>(s), static_cast<int>(e.count), static_cast<int>(m_stripCounter), 279) == kTiffOK
             ? kTiffOK
             : kTiffWriteError;
}

// Appends rows to the strips of one plane and may cross strip borders. Data goes to the end of the
// file and m_stripCounter serves one strip at a time, so the rows of a strip must arrive in order,
// from its first row, with no other strip or data written in between.
SHORT cTiffLibrary::PutImage(short plane, int firstLine, int count, unsigned char* rows, int stride) {
  if (!isOpen()) return kTiffNoFile;
  if (Compression != 1 && Compression != 2 && Compression != 5 && Compression != 32773) return kTiffUnsupported;
  if (checkDescription() != kTiffOK) return kTiffWriteError;
  computeLineSizes(plane);
  if (count <= 0) return kTiffOK;
  if (firstLine < 0 || static_cast<LONGLONG>(firstLine) + count > ImageLength || !rows) return kTiffWriteError;
  if (PlanarConfiguration == 2 ? (plane < 0 || plane >= SamplesPerPixel) : plane != 0) return kTiffWriteError;
  if (Compression == 2 && m_bitsPerPixel != 1) return kTiffUnsupported;
  LONGLONG rps = (RowsPerStrip <= 0 || RowsPerStrip > static_cast<LONGLONG>(ImageLength)) ? ImageLength : RowsPerStrip;
  if (RowsPerStrip == -1) rps = ImageLength;
  LONGLONG perPlane = (static_cast<LONGLONG>(ImageLength) + rps - 1) / rps;
  TIFFENTRY so, sc;
  if (GetTagData(273, &so) != kTiffOK || GetTagData(279, &sc) != kTiffOK) return kTiffWriteError;
  const int bpl = m_bytesPerLine;
  // 16-bit samples go to the file in its own byte order.
  if (m_swap && allSamples16()) {
    // The swap is done in a scratch copy, so the caller's rows are not changed; the copy has no
    // gaps, hence the new stride.
    m_swapScratch.resize(static_cast<std::size_t>(bpl) * static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
      unsigned char* d = m_swapScratch.data() + static_cast<std::size_t>(r) * bpl;
      std::memcpy(d, rows + static_cast<std::ptrdiff_t>(r) * stride, static_cast<std::size_t>(bpl));
      Swap16(d, static_cast<std::size_t>(bpl));
    }
    rows = m_swapScratch.data();
    stride = bpl;
  }
  while (count > 0) {
    LONGLONG row = firstLine % rps;
    // Strips are numbered plane after plane. With 250 rows, 100 per strip and so 3 strips per
    // plane, row 120 of plane 1 is row 20 of strip 1 + 3 = 4.
    int s = static_cast<int>(firstLine / rps + plane * perPlane);
    if (static_cast<DWORD>(s) >= so.count && so.count > 1) return kTiffWriteError;
    // Row 0 starts a strip and records its offset. An LZW row for a strip other than the open one
    // must also end that stream first, since there is one encoder.
    if (row == 0 || (Compression == 5 && m_openStrip != s)) {
      SHORT r = finishStrip();
      if (r != kTiffOK) return r;
      LONGLONG end = seekEnd();
      if (end < 0 || end > 0xFFFFFFFFll) return kTiffWriteError;
      if (row == 0) {
        if (UpdateEntry(so.type, static_cast<short>(s), static_cast<int>(so.count), static_cast<int>(end), 273) != kTiffOK)
          return kTiffWriteError;
        m_stripCounter = 0;
      }
      if (Compression == 5) {
        if (!seek(end)) return kTiffWriteError;
        m_lzw->resetCount();
        m_lzw->begin();
        // Bytes that begin puts out belong to the strip and are counted before any row is fed.
        m_stripCounter += m_lzw->produced();
        m_openStrip = s;
      }
    }
    // Takes rows up to the strip border: 150 rows starting at row 20 of a 100-row strip are split
    // into 80 and 70.
    int n = static_cast<int>(std::min<LONGLONG>(count, rps - row));
    DWORD produced = 0;
    SHORT r = kTiffOK;
    // UpdateEntry leaves the file position inside the directory, so it has to return to the end
    // before row data is written.
    if (seekEnd() < 0) return kTiffWriteError;
    switch (Compression) {
      case 1: r = PackTight(rows, n, stride, &produced); break;
      case 2: r = PackCCITT(rows, n, stride, &produced); break;
      case 32773: r = PackBITS(rows, n, stride, &produced); break;
      case 5:
        m_lzw->resetCount();
        // Feeds the bytes of each row without the padding that stride may add.
        for (int k = 0; k < n; ++k) m_lzw->feed(rows + static_cast<std::ptrdiff_t>(k) * stride, static_cast<std::size_t>(bpl));
        produced = m_lzw->produced();
        if (m_lzw->failed()) r = kTiffWriteError;
        break;
    }
    if (r != kTiffOK) return r;
    m_stripCounter += produced;
    firstLine += n;
    count -= n;
    rows += static_cast<std::ptrdiff_t>(n) * stride;
    bool endOfStrip = row + n == rps || static_cast<DWORD>(firstLine) == ImageLength;
    if (Compression == 5 && endOfStrip) {
      // Marks the stream as ended so that finishStrip does not end it a second time.
      m_openStrip = -1;
      m_lzw->resetCount();
      m_lzw->finish();
      m_stripCounter += m_lzw->produced();
      if (m_lzw->failed()) return kTiffWriteError;
    }
    // The count is kept current after every block, so an image cut short
    // still has true counts for the strips it has.
    {
      DWORD bc = m_stripCounter;
      // An uncompressed plane in a single strip gets its full size from the first block on: 100
      // rows of 30 bytes record 3000.
      if (Compression == 1 && rps >= static_cast<LONGLONG>(ImageLength)) bc = static_cast<DWORD>(rps * bpl);
      if (UpdateEntry(sc.type, static_cast<short>(s), static_cast<int>(sc.count), static_cast<int>(bc), 279) != kTiffOK)
        return kTiffWriteError;
    }
  }
  return kTiffOK;
}

// Reads rows of one plane in host byte order with the predictor undone. Uncompressed rows are
// fetched directly; compressed ones come from the cached decoder, so reading downwards in order is
// cheap, while going back decodes the strip again from its start.
SHORT cTiffLibrary::GetImage(short plane, int firstLine, int count, unsigned char* rows, int stride) {
  if (!isOpen()) return kTiffReadError;
  if (Compression != 1 && Compression != 2 && Compression != 5 && Compression != 32773) return kTiffUnsupported;
  if (checkDescription() != kTiffOK) return kTiffReadError;
  computeLineSizes(plane);
  const int bpl = m_bytesPerLine;
  if (count <= 0) return kTiffOK;
  if (firstLine < 0 || static_cast<LONGLONG>(firstLine) + count > ImageLength || !rows || stride < bpl)
    return kTiffReadError;
  if (PlanarConfiguration == 2 ? (plane < 0 || plane >= SamplesPerPixel) : plane != 0) return kTiffReadError;
  if (Compression == 2 && m_bitsPerPixel != 1) return kTiffUnsupported;
  DWORD predictor = 1;
  // Without tag 317 there is no prediction, which is the value 1.
  if (GetEntry(317, 0, nullptr, nullptr, &predictor) != kTiffOK) predictor = 1;
  // Horizontal differencing is undone for 8-bit and for 16-bit samples (the
  // form outside software writes deep images in).
  bool all8 = true;
  for (int i = 0; i < SamplesPerPixel; ++i) all8 = all8 && BitsPerSample[i] == 8;
  const bool all16 = allSamples16();
  if (predictor != 1 && (predictor != 2 || (!all8 && !all16))) return kTiffUnsupported;
  // The distance in samples to the same component of the previous pixel: 3 for interleaved RGB, 1
  // for separate planes.
  const int pixelSamples = PlanarConfiguration == 2 ? 1 : SamplesPerPixel;
  const bool swap16 = m_swap && allSamples16();
  LONGLONG rps = (RowsPerStrip <= 0 || RowsPerStrip > static_cast<LONGLONG>(ImageLength)) ? ImageLength : RowsPerStrip;
  LONGLONG perPlane = (static_cast<LONGLONG>(ImageLength) + rps - 1) / rps;
  TIFFENTRY bcEntry;
  const bool haveCounts = GetTagData(279, &bcEntry) == kTiffOK;
  const LONGLONG fileSize = m_file->size();
  while (count > 0) {
    LONGLONG row = firstLine % rps;
    LONGLONG stripFirst = firstLine - row;
    int s = static_cast<int>(firstLine / rps + plane * perPlane);
    DWORD offset = 0, byteCount = 0;
    if (stripValue(273, s, &offset) != kTiffOK) return kTiffReadError;
    if (haveCounts && stripValue(279, s, &byteCount) != kTiffOK) return kTiffReadError;
    LONGLONG rowsInStrip = std::min<LONGLONG>(rps, static_cast<LONGLONG>(ImageLength) - stripFirst);
    int n = static_cast<int>(std::min<LONGLONG>(count, rowsInStrip - row));
    // Without a usable byte count, the strip is taken to reach to the end of the file.
    LONGLONG end = byteCount > 0 ? static_cast<LONGLONG>(offset) + byteCount : fileSize;
    // No strip can begin in the 8-byte header, be empty or run past the file.
    if (offset < 8 || end > fileSize || offset >= end) return kTiffReadError;
    if (Compression == 1) {
      LONGLONG from = offset + row * bpl;
      if (from + static_cast<LONGLONG>(n) * bpl > end || !seek(from)) return kTiffReadError;
      // Rows without gaps are read in one call; otherwise each row is read by itself so that the
      // caller's padding stays untouched.
      if (stride == bpl) {
        LONGLONG bytes = static_cast<LONGLONG>(n) * bpl;
        if (bytes > 0xFFFFFFFFll || !readBytes(rows, static_cast<unsigned>(bytes))) return kTiffReadError;
      } else {
        for (int k = 0; k < n; ++k)
          if (!readBytes(rows + static_cast<std::ptrdiff_t>(k) * stride, static_cast<unsigned>(bpl))) return kTiffReadError;
      }
    } else {
      // The decoder is reused when it stands exactly at the wanted row. After rows 0 to 49, row 50
      // continues, while row 10 makes a new decoder that first decodes ten rows into skip.
      if (!m_decoder || m_decoder->plane != plane || m_decoder->strip != s || m_decoder->nextRow != row) {
        m_decoder = vxtiff::MakeDecoder(this, Compression, offset, static_cast<DWORD>(end), bpl,
                                        static_cast<int>(ImageWidth), PhotometricInterpretation);
        if (!m_decoder) return kTiffNoMemory;
        m_decoder->plane = plane;
        m_decoder->strip = s;
        std::vector<unsigned char> skip(static_cast<std::size_t>(bpl));
        while (m_decoder->nextRow < row) {
          if (m_decoder->row(skip.data()) != kTiffOK) {
            // A decoder that failed is dropped, so the next call starts the strip afresh instead
            // of continuing from an undefined point.
            m_decoder.reset();
            return kTiffReadError;
          }
          ++m_decoder->nextRow;
        }
      }
      for (int k = 0; k < n; ++k) {
        if (m_decoder->row(rows + static_cast<std::ptrdiff_t>(k) * stride) != kTiffOK) {
          m_decoder.reset();
          return kTiffReadError;
        }
        // nextRow is advanced here by the caller, once per decoded row; the reuse test above
        // relies on it.
        ++m_decoder->nextRow;
      }
    }
    for (int k = 0; k < n; ++k) {
      unsigned char* p = rows + static_cast<std::ptrdiff_t>(k) * stride;
      // The swap comes before the predictor, because 16-bit differences must be added as host
      // numbers.
      if (swap16) Swap16(p, static_cast<std::size_t>(bpl));
      if (predictor == 2 && all8) {
        // Works from left to right, so the sample added is already restored: 10, 5, 3 in a gray
        // row become 10, 15, 18. Sums wrap at 256, as the differences do.
        for (int i = pixelSamples; i < bpl; ++i) p[i] = static_cast<unsigned char>(p[i] + p[i - pixelSamples]);
      } else if (predictor == 2) {
        // 16-bit samples, now in host order.
        const int words = bpl / 2;
        for (int i = pixelSamples; i < words; ++i) {
          std::uint16_t a, b;
          // Copied through memcpy because the caller's rows need not be aligned for 16-bit access.
          std::memcpy(&a, p + 2 * i, 2);
          std::memcpy(&b, p + 2 * (i - pixelSamples), 2);
          a = static_cast<std::uint16_t>(a + b);
          std::memcpy(p + 2 * i, &a, 2);
        }
      }
    }
    firstLine += n;
    count -= n;
    rows += static_cast<std::ptrdiff_t>(n) * stride;
  }
  return kTiffOK;
}
