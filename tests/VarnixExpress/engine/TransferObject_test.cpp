// The packed bitmap information block and the transfer object.
#include <gtest/gtest.h>

#include <cstring>

#include "VarnixExpress/engine/TransferObject.h"

namespace {

// The type is a plain int so that case tables can list bare numbers; nothing here checks that the
// number names a real image type.
TransformMap mapOf(int type, int w, int h) {
  TransformMap m;
  m.type(static_cast<IMAGE_TYPE>(type));
  m.width(w);
  m.height(h);
  return m;
}

// The block is a byte vector, so four bytes are copied out rather than read through a cast
// pointer, which could be misaligned. There is no bounds check: the caller must know that at + 4
// lies inside the block.
DWORD dwordAt(const std::vector<unsigned char>& b, std::size_t at) {
  DWORD v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(PackDibInfo, BlockSizeFollowsColoursUsedAndBitCount) {
  struct Case {
    int bits;
    DWORD used;
    std::size_t bytes;
  };
  // Each size is 40 header bytes plus 4 per colour. With 0 used, 8 bits means 256 colours, 40 +
  // 1024 = 1064, while 16, 24 and 32 bits add none. A count above 0 is taken as it stands: 8 bits
  // with 3 gives 52, 24 bits with 2 gives 48.
  const Case cases[] = {{8, 0, 1064}, {24, 0, 40}, {1, 0, 48}, {4, 0, 104}, {8, 3, 52}, {32, 0, 40}, {16, 0, 40},
                        {24, 2, 48}};
  for (const Case& c : cases) {
    CDibHeader dib;
    dib.GetBitmapInfoHeader()->biSize = 40;
    dib.GetBitmapInfoHeader()->biBitCount = static_cast<WORD>(c.bits);
    dib.GetBitmapInfoHeader()->biClrUsed = c.used;
    EXPECT_EQ(PackDibInfo(dib).size(), c.bytes) << c.bits << " " << c.used;
  }
}

// Against the headers the bitmap classes build for real images.
TEST(PackDibInfo, CopiesTheHeaderAndTheColourTable) {
  struct Case {
    int type, entries;
  };
  const Case cases[] = {{1, 0}, {13, 256}, {14, 16}, {23, 2}};
  for (const Case& c : cases) {
    CDibHeader dib;
    ASSERT_EQ(dib.Create(mapOf(c.type, 10, 3)), 1);
    const std::vector<unsigned char> block = PackDibInfo(dib);
    // Has to stop the test on a mismatch, because the reads below index the block unchecked, up to
    // byte 40 + 4 * entries.
    ASSERT_EQ(block.size(), 40u + 4u * c.entries) << c.type;
    const BITMAPINFOHEADER* h = dib.GetBitmapInfoHeader();
    EXPECT_EQ(dwordAt(block, 0), h->biSize);
    EXPECT_EQ(static_cast<LONG>(dwordAt(block, 4)), h->biWidth);
    EXPECT_EQ(static_cast<LONG>(dwordAt(block, 8)), h->biHeight);
    WORD planes, bits;
    std::memcpy(&planes, block.data() + 12, 2);
    std::memcpy(&bits, block.data() + 14, 2);
    EXPECT_EQ(planes, h->biPlanes);
    EXPECT_EQ(bits, h->biBitCount);
    EXPECT_EQ(dwordAt(block, 20), h->biSizeImage);
    EXPECT_EQ(dwordAt(block, 32), h->biClrUsed);
    EXPECT_EQ(dwordAt(block, 36), h->biClrImportant);
    for (int i = 0; i < c.entries; ++i) {
      const RGBQUAD& q = dib.GetColorTable()[i];
      const unsigned char* e = block.data() + 40 + 4 * i;
      EXPECT_EQ(e[0], q.rgbBlue);
      EXPECT_EQ(e[1], q.rgbGreen);
      EXPECT_EQ(e[2], q.rgbRed);
      EXPECT_EQ(e[3], q.rgbReserved);
    }
  }
}

TEST(PackDibInfo, HeaderWithoutTableGetsAGrayRamp) {
  // 8-bit gray carries no table of its own but says 8 bits and 0 colours.
  CDibHeader gray;
  ASSERT_EQ(gray.Create(mapOf(12, 4, 2)), 1);
  // Makes sure the ramp checked below is produced by PackDibInfo and not copied from a table in
  // the header.
  ASSERT_EQ(gray.colorCount(), 0);
  std::vector<unsigned char> block = PackDibInfo(gray);
  ASSERT_EQ(block.size(), 1064u);
  for (int i : {0, 1, 128, 255}) {
    const unsigned char* e = block.data() + 40 + 4 * i;
    EXPECT_EQ(e[0], i);
    EXPECT_EQ(e[1], i);
    EXPECT_EQ(e[2], i);
    EXPECT_EQ(e[3], 0);
  }
  // A colours-used count no bitmap can have is bounded by the table held.
  CDibHeader bad;
  // At 4 bytes per colour this count would ask for about 16 GiB. The block falls back to the bare
  // 40-byte header instead.
  bad.GetBitmapInfoHeader()->biBitCount = 24;
  bad.GetBitmapInfoHeader()->biClrUsed = 0xFFFFFFFFu;
  EXPECT_EQ(PackDibInfo(bad).size(), 40u);
}

TEST(CTransferObject, OwnsItsBufferAndBoundsItsData) {
  TransformMap map = mapOf(1, 5, 8);
  CDibHeader header;
  header.Create(map);
  auto* band = new Tbuffer(&map);
  ASSERT_TRUE(band->resize(3));
  {
    // Takes over the band, so the test must not delete it or use the pointer after this scope.
    CTransferObject obj(7, header, 1, 3, band);
    EXPECT_EQ(obj.m_imageId, 7);
    EXPECT_EQ(obj.m_usage, 1);
    EXPECT_EQ(obj.m_header.GetBitmapInfoHeader()->biWidth, 5);
    EXPECT_EQ(obj.DataBytes(), 3 * band->bytesPerRow());
    // Only the claim changes, from 3 to 50; DataBytes still answers for the 3 rows that the band
    // was resized to.
    obj.m_lines = 50;  // a band record claiming more than the band holds
    EXPECT_EQ(obj.DataBytes(), 3 * band->bytesPerRow());
  }  // the band goes with the object
  // Without a band there are no rows to count, and the destructor has to cope with null as well.
  CTransferObject empty(1, header, 0, 0, nullptr);
  EXPECT_EQ(empty.DataBytes(), 0);
}

}  // namespace
