// The file-name value, the file backer and the file-backed line cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "VarnixExpress/store/FileBacker.h"
#include "VarnixExpress/store/TfileName.h"
#include "tests/VarnixExpress/store/StoreTestUtil.h"

using storetest::imageRows;
using storetest::makeMap;
using storetest::sample16;
using storetest::StoreTest;

namespace {

// Runs the wide file name, the single-block backer and the line cache against real files in a
// temporary folder. A backer gets its folder through SetupFile, then a block or a map with lines;
// the tests compare what comes back with what went in and check the file's size on disk, the state
// number and the log text. Write failures are produced by handing the backer limitedWriter, which
// is steered by two globals that have to be set before the write they should affect. Numeric
// results such as 11, 14, 16 and 22 are the store's error codes.
std::wstring wide(const std::string& s) { return vxstore::widenText(s); }

// Strips trailing slashes, because the tests rebuild a path as folder + "/" + short name and
// compare it exactly. The size check leaves the root folder "/" as it is.
std::string plainFolder(const std::string& f) {
  std::string p = f;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// A writer that stops after `g_writeLimit` items and sets `g_writeErrno`.
std::size_t g_writeLimit = 0;
int g_writeErrno = 0;
// Has the shape of fwrite so that setFileWriter can take it. The limit counts items, not bytes,
// and is used up across calls: with a limit of 3 and a request for 5 items, 3 go to the file, the
// limit drops to 0, and later requests write nothing until a test sets it again.
std::size_t limitedWriter(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
  const std::size_t n = std::min(count, g_writeLimit);
  g_writeLimit -= n;
  const std::size_t done = n ? std::fwrite(data, size, n, file) : 0;
  // Set after fwrite, since the library call may change errno itself and the code under test reads
  // errno right after the short count.
  if (done < count) errno = g_writeErrno;
  return done;
}

}  // namespace

TEST(TfileName, WideNameAndItsSixteenBitCopy) {
  TfileName empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.charNameCopy()[0], 0);

  // Constructors set the wide name only; charName() fills the copy.
  TfileName a(L"/x/\u00e9t\u00e9-\U0001F600.tif");
  EXPECT_EQ(a.charNameCopy()[0], 0);
  unsigned short* c = a.charName();
  EXPECT_EQ(c[0], '/');
  EXPECT_EQ(c[3], 0xE9);
  // Wide characters are 32 bits here, so the emoji is a single element at index 7. 0x1F600 keeps
  // its low 16 bits, 0xF600, instead of becoming a surrogate pair.
  EXPECT_EQ(c[7], 0xF600);  // cut to 16 bits
  // The UTF-8 text still has the whole four-byte emoji, so it cannot have been made from the cut
  // 16-bit copy.
  EXPECT_EQ(a.narrow(), "/x/\xC3\xA9t\xC3\xA9-\xF0\x9F\x98\x80.tif");

  // Assignment refreshes the copy; copies take both.
  TfileName b;
  b = L"abc";
  EXPECT_EQ(b.charNameCopy()[2], 'c');
  TfileName d(b);
  EXPECT_EQ(d.charNameCopy()[0], 'a');
  EXPECT_EQ(d.name(), L"abc");

  // A long name keeps every character; the copy holds 254 and the 0.
  std::wstring longName(300, L'n');
  TfileName l;
  l = longName.c_str();
  EXPECT_EQ(l.name().size(), 300u);
  EXPECT_EQ(l.charNameCopy()[253], 'n');
  EXPECT_EQ(l.charNameCopy()[254], 0);

  CStringW cw(L"from-cstring");
  TfileName e(cw);
  EXPECT_EQ(e.name(), L"from-cstring");
}

class FileBackerTest : public StoreTest {};

// Follows one block through its states: 1 while it is in memory, 2 once Flush has moved it to the
// file, and 1 again when Buffer reads it back.
TEST_F(FileBackerTest, BlockMovesToThePrivateFileAndBack) {
  std::wstring dir = wide(plainFolder(folder()));
  {
    CFileBacker b;
    EXPECT_EQ(b.Buffer(0), nullptr);  // no data yet
    EXPECT_EQ(b.shortName(), L"-------");
    b.SetupFile(dir.c_str());
    // The block has to come from malloc or its kin, and the test gives it up with SetBuffer: it is
    // not freed here, and later access goes through Buffer().
    auto* block = static_cast<unsigned char*>(std::malloc(1000));
    // 7 is odd, so 256 neighbouring bytes are all different and a shifted block would show. The
    // last byte is 999 * 7 = 6993, which is 81 modulo 256.
    for (int i = 0; i < 1000; ++i) block[i] = static_cast<unsigned char>(i * 7);
    b.SetBuffer(block, 1000);
    EXPECT_EQ(b.state(), 1);
    b.Flush();
    EXPECT_EQ(b.state(), 2);
    ASSERT_TRUE(b.fileExists());
    const std::string path = b.path();
    // lstat describes the path itself, so a symbolic link there would not pass for the file it
    // points to.
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // Owner may read and write, nobody else: the file holds image data in a folder others might be
    // able to list.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1000);
    const std::string shortName = vxstore::narrowText(b.shortName());
    EXPECT_EQ(shortName.rfind("zqf", 0), 0u);
    EXPECT_EQ(path, plainFolder(folder()) + "/" + shortName);
    EXPECT_TRUE(logHas("Sequence", "CFileBacker Creating file " + path));
    EXPECT_TRUE(logHas("Pipelines", "CFileBacker Wrote 1000 bytes to file " + path));

    unsigned char* back = b.Buffer(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(b.state(), 1);
    EXPECT_EQ(back[999], static_cast<unsigned char>(999 * 7));
    EXPECT_TRUE(logHas("Sequence", "CFileBacker Read 1000 bytes from file " + path));
    // A clean block is not written again; a dirty one is.
    b.Flush();
    EXPECT_EQ(logCount("Sequence", "Wrote 1000 bytes to file " + path), 1);
    // The argument 1 marks the block as changed. With 0 the backer would take it as clean, and the
    // next Flush would drop the edit without writing it.
    back = b.Buffer(1);
    back[0] = 0xAB;
    b.Flush();
    EXPECT_EQ(logCount("Sequence", "Wrote 1000 bytes to file " + path), 2);
    // State 2 means this byte has to come from the file, so it proves the second write and not
    // just its log line.
    EXPECT_EQ(b.Buffer(0)[0], 0xAB);

    b.Clear();
    EXPECT_FALSE(b.fileExists());
    EXPECT_TRUE(logHas("Sequence", "CFileBacker Deleting file " + path));
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(FileBackerTest, MissingFolderOrFullDiskKeepsTheBlock) {
  {
    CFileBacker none;  // no folder: nothing is created
    // With no folder Flush cannot create a file. It logs error 22 and leaves the block in memory,
    // so the data is not lost.
    none.SetBuffer(std::malloc(10), 10);
    none.Flush();
    EXPECT_FALSE(none.fileExists());
    EXPECT_EQ(none.state(), 1);
    EXPECT_TRUE(logHas("Pipelines", "ERROR  22"));

    CFileBacker emptyFolder;  // an empty folder would be the root folder
    emptyFolder.SetupFile(L"");
    emptyFolder.SetBuffer(std::malloc(10), 10);
    emptyFolder.Flush();
    EXPECT_FALSE(emptyFolder.fileExists());
  }
  std::wstring dir = wide(plainFolder(folder()));
  CFileBacker b;
  b.SetupFile(dir.c_str());
  auto* block = static_cast<unsigned char*>(std::malloc(100));
  std::memset(block, 5, 100);
  b.SetBuffer(block, 100);
  // Lets the write start and then run dry with a disk-full error, which leaves a partial file
  // behind.
  g_writeLimit = 40;
  g_writeErrno = ENOSPC;
  b.setFileWriter(&limitedWriter);
  b.Flush();
  // The block may be given up only after a complete write; here the file has just part of it, so
  // memory still holds the only full copy.
  EXPECT_EQ(b.state(), 1);  // still in memory
  EXPECT_TRUE(logHas("Pipelines", "ERROR  11"));
  // A null writer brings back the normal one. The second Flush then has to replace the partial
  // file, and the last byte read below shows that the whole block arrived.
  b.setFileWriter(nullptr);
  b.Flush();
  EXPECT_EQ(b.state(), 2);
  EXPECT_EQ(b.Buffer(0)[99], 5);
}

class CacheTest : public StoreTest {
 protected:
  // Call this before the first WriteLines: a cache without a folder can take a map, but its first
  // write fails with 14.
  void setup(TbufferBacked& c) {
    std::wstring dir = wide(plainFolder(folder()));
    c.SetupFile(dir.c_str());
  }
};

TEST_F(CacheTest, PhotoLayoutLifeCycleReplaysAnyNumberOfTimes) {
  TbufferBacked c;
  setup(c);
  TransformMap map = makeMap(9, 17, 30);  // RGB 16-bit
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Noise;
  p.value = 3;
  const std::vector<unsigned char> img = imageRows(map, p, 0, 30);
  const std::size_t bpr = static_cast<std::size_t>(map.m_bytesPerRow);

  c.setMap(map, ML_PHOTO_MODE);
  EXPECT_EQ(c.state(), 0);
  // 17 pixels of three 2-byte samples are 102 bytes, the same as a row in memory, so the photo
  // layout stores rows whole and 30 of them take 3060 bytes.
  EXPECT_EQ(c.diskLineBytes(), 17 * 6);
  // WriteLines takes a non-const pointer, so it works on a copy and img stays a reliable
  // reference.
  std::vector<unsigned char> rows(img);
  ASSERT_EQ(c.WriteLines(rows.data(), 10), 0);
  EXPECT_TRUE(c.isWriting());
  // 10 + 20 lines reach the map's height of 30, which closes the file without a call to Close. A
  // write that ends earlier has to be closed by the caller.
  ASSERT_EQ(c.WriteLines(rows.data() + 10 * bpr, 20), 0);
  EXPECT_FALSE(c.isOpen());  // closed at the map's height
  EXPECT_TRUE(c.isComplete());
  EXPECT_EQ(c.state(), 2);
  struct stat st {};
  ASSERT_EQ(lstat(c.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(30 * bpr));
  EXPECT_TRUE(logHas("Sequence", "Total lines written = 30 to file " + c.path()));

  for (int pass = 0; pass < 2; ++pass) {
    std::vector<unsigned char> back(30 * bpr, 0);
    ASSERT_EQ(c.ReadLines(back.data(), 12), 0);
    ASSERT_EQ(c.ReadLines(back.data() + 12 * bpr, 18), 0);
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(back, img) << "pass " << pass;
  }

  // One line by number, from the file.
  std::vector<unsigned short> line(map.m_bytesPerRow / 2);
  ASSERT_EQ(c.ReadSingleLine(line.data(), 29), 0);
  EXPECT_EQ(std::memcmp(line.data(), img.data() + 29 * bpr, bpr), 0);
  ASSERT_EQ(c.ReadSingleLine(line.data(), 3), 0);
  EXPECT_EQ(std::memcmp(line.data(), img.data() + 3 * bpr, bpr), 0);
  c.Close();

  // An equal map keeps the file and its lines; another map empties it.
  TransformMap same = map;
  // Since the map is equal, the requested document layout is ignored too: the stored lines are in
  // photo layout and have to be read that way.
  c.setMap(same, ML_DOCUMENT_MODE);
  EXPECT_EQ(c.linesWritten(), 30);
  EXPECT_EQ(c.layout(), ML_PHOTO_MODE);
  // One pixel more in width is enough to make the map different, and the old lines no longer fit
  // it.
  TransformMap other = makeMap(9, 18, 30);
  c.setMap(other, ML_PHOTO_MODE);
  EXPECT_EQ(c.state(), 0);
  std::vector<unsigned char> back(bpr);
  EXPECT_EQ(c.ReadLines(back.data(), 1), 22);
  EXPECT_TRUE(logHas("Pipelines", "Tried to read an empty buffer"));
}

// A level written again over a longer one, or cut short, leaves in its file
// only what the last write put there; so does a smaller block.
TEST_F(CacheTest, ARewriteLeavesOnlyItsOwnBytes) {
  // Uses EXPECT because the ASSERT macros return without a value, which a lambda that returns a
  // size does not allow. If lstat fails, the zeroed struct gives 0.
  auto sizeOf = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return static_cast<long long>(st.st_size);
  };
  TbufferBacked c;
  setup(c);
  TransformMap tall = makeMap(9, 17, 30);
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Noise;
  p.value = 3;
  std::vector<unsigned char> first = imageRows(tall, p, 0, 30);
  const long long bpr = tall.m_bytesPerRow;
  c.setMap(tall, ML_PHOTO_MODE);
  ASSERT_EQ(c.WriteLines(first.data(), 30), 0);
  EXPECT_EQ(sizeOf(c.path()), 30 * bpr);

  TransformMap shorter = makeMap(9, 17, 12);
  // A new noise value, so rows left over from the first write could not pass for the second.
  p.value = 11;
  std::vector<unsigned char> second = imageRows(shorter, p, 0, 12);
  const std::vector<unsigned char> expected = second;
  c.setMap(shorter, ML_PHOTO_MODE);
  ASSERT_EQ(c.WriteLines(second.data(), 12), 0);
  // 12 rows of 102 bytes are 1224. Without cutting the file it would still have the 3060 bytes of
  // the taller image.
  EXPECT_EQ(sizeOf(c.path()), 12 * bpr);
  std::vector<unsigned char> back(static_cast<std::size_t>(12 * bpr), 0);
  ASSERT_EQ(c.ReadLines(back.data(), 12), 0);
  EXPECT_EQ(back, expected);

  // A write that stops after five lines of thirty.
  c.setMap(tall, ML_PHOTO_MODE);
  ASSERT_EQ(c.WriteLines(first.data(), 5), 0);
  // Five lines do not reach the height of 30, so the file is still open for writing and has to be
  // closed before its size is checked.
  ASSERT_EQ(c.Close(), 0);
  EXPECT_EQ(sizeOf(c.path()), 5 * bpr);

  CFileBacker b;
  b.SetupFile(wide(plainFolder(folder())).c_str());
  b.SetBuffer(std::calloc(1000, 1), 1000);
  b.Flush();
  b.SetBuffer(std::calloc(10, 1), 10);
  b.Flush();
  EXPECT_EQ(sizeOf(b.path()), 10);
}

TEST_F(CacheTest, DocumentLayoutKeepsTheHighByte) {
  TbufferBacked c;
  setup(c);
  TransformMap map = makeMap(9, 100, 4);  // RGB 16-bit, width 100
  c.setMap(map, ML_DOCUMENT_MODE);
  EXPECT_EQ(c.diskLayout(), ML_DOCUMENT_MODE);
  // 100 pixels of three samples at one byte each: half of the 600 bytes a row takes in memory.
  EXPECT_EQ(c.diskLineBytes(), 300);
  // The low bytes are non-zero so that their loss can be seen: 0x12AB comes back as 0x1200, and
  // 0xFF01 as 0xFF00.
  std::vector<unsigned short> rows(4 * 300, 0x12AB);
  rows[1] = 0xFF01;
  ASSERT_EQ(c.WriteLines(reinterpret_cast<unsigned char*>(rows.data()), 4), 0);
  struct stat st {};
  ASSERT_EQ(lstat(c.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4 * 300);
  std::vector<unsigned short> back(4 * 300, 0);
  ASSERT_EQ(c.ReadLines(back.data(), 4), 0);
  EXPECT_EQ(back[0], 0x1200);
  EXPECT_EQ(back[1], 0xFF00);
  EXPECT_EQ(back[4 * 300 - 1], 0x1200);

  // A large block is converted a chunk at a time and comes back whole.
  TransformMap big = makeMap(9, 1000, 800);  // 6000 bytes a row
  c.setMap(big, ML_DOCUMENT_MODE);
  std::vector<unsigned short> many(800 * 3000);
  // Scatters the values so that a chunk put in the wrong place or converted twice does not match
  // by chance.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<unsigned short>((i * 2654435761u) >> 7);
  ASSERT_EQ(c.WriteLines(reinterpret_cast<unsigned char*>(many.data()), 800), 0);
  std::vector<unsigned short> manyBack(many.size(), 0);
  ASSERT_EQ(c.ReadLines(manyBack.data(), 800), 0);
  // ASSERT stops at the first wrong sample; there are 2.4 million of them to report otherwise.
  for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(manyBack[i], many[i] & 0xFF00) << i;

  // 8-bit lines have no high byte to keep: they are stored whole.
  TransformMap gray8 = makeMap(12, 33, 2);
  c.setMap(gray8, ML_DOCUMENT_MODE);
  // The layout used on disk can differ from the one asked for, so code that works out file offsets
  // has to go by diskLayout() and diskLineBytes().
  EXPECT_EQ(c.diskLayout(), ML_PHOTO_MODE);
  EXPECT_EQ(c.diskLineBytes(), 33);
  std::vector<unsigned char> g(66);
  for (int i = 0; i < 66; ++i) g[i] = static_cast<unsigned char>(i + 1);
  ASSERT_EQ(c.WriteLines(g.data(), 2), 0);
  std::vector<unsigned char> gb(66, 0);
  ASSERT_EQ(c.ReadLines(gb.data(), 2), 0);
  EXPECT_EQ(gb, g);
}

// A write that stops short is mapped by the system's reason.
TEST_F(CacheTest, ShortWritesMapToTheirErrors) {
  struct Case {
    int layout;
    int err;
    int code;
  };
  const Case cases[] = {{0, ENOSPC, 11}, {0, ENOMEM, 2}, {0, EIO, 17}, {1, ENOSPC, 11}, {1, EFBIG, 17}};
  for (const Case& k : cases) {
    TbufferBacked c;
    setup(c);
    TransformMap map = makeMap(18, 20, 10);  // gray 16-bit
    c.setMap(map, static_cast<ML_PIPELINE_MODE>(k.layout));
    c.setFileWriter(&limitedWriter);
    // Three items turn out to be three lines, as the cache writes with one line per item. The
    // writer uses the limit up, so each case sets it afresh.
    g_writeLimit = 3;
    g_writeErrno = k.err;
    std::vector<unsigned char> rows(static_cast<std::size_t>(map.m_bytesPerRow) * 5, 0x40);
    // Emptied so that the message looked for below was logged by this case.
    ClearLog("Pipelines");
    EXPECT_EQ(c.WriteLines(rows.data(), 5), k.code) << k.err;
    EXPECT_EQ(c.linesWritten(), 3);
    char text[200];
    std::snprintf(text, sizeof text, "Number of lines written 3 doesn't match number requested 5 in file %s, errno %d",
                  c.path().c_str(), k.err);
    EXPECT_TRUE(logHas("Pipelines", text)) << text;
    // Closing what there is keeps the three lines.
    EXPECT_EQ(c.Close(), 0);
    EXPECT_EQ(c.map().m_height, 3);
  }
}

TEST_F(CacheTest, UnopenableFileAndCreationErrors) {
  TbufferBacked noFolder;
  TransformMap map = makeMap(18, 8, 2);
  noFolder.setMap(map, ML_PHOTO_MODE);
  std::vector<unsigned char> rows(static_cast<std::size_t>(map.m_bytesPerRow) * 2);
  EXPECT_EQ(noFolder.WriteLines(rows.data(), 2), 14);
  EXPECT_TRUE(logHas("Pipelines", "Tried to create file"));

  // No map: nothing to lay lines out by.
  TbufferBacked noMap;
  setup(noMap);
  EXPECT_EQ(noMap.WriteLines(rows.data(), 1), 22);

  // The backing file replaced by a symbolic link is never followed.
  TbufferBacked c;
  setup(c);
  c.setMap(map, ML_PHOTO_MODE);
  // Two lines complete the map and close the file. The read below therefore has to open the path
  // again, and that is when it meets the link.
  ASSERT_EQ(c.WriteLines(rows.data(), 2), 0);
  const std::string path = c.path();
  const std::string target = folder() + "target";
  vxtest::writeFile(target, "x");
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  EXPECT_EQ(c.ReadLines(rows.data(), 1), 14);
  EXPECT_EQ(vxtest::readFile(target), "x");
  unlink(target.c_str());
}

// A damaged cache file that reads short is an error, and only the lines
// read are delivered.
TEST_F(CacheTest, ShortReadOfADamagedFileIsAnError) {
  TbufferBacked c;
  setup(c);
  TransformMap map = makeMap(18, 10, 8);
  const std::size_t bpr = static_cast<std::size_t>(map.m_bytesPerRow);
  c.setMap(map, ML_PHOTO_MODE);
  std::vector<unsigned char> rows(8 * bpr);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i);
  ASSERT_EQ(c.WriteLines(rows.data(), 8), 0);
  // 10 gray 16-bit pixels are 20 bytes a row, so the file is cut to 103 bytes: five whole lines
  // and 3 bytes of the sixth.
  ASSERT_EQ(truncate(c.path().c_str(), static_cast<off_t>(5 * bpr + 3)), 0);

  std::vector<unsigned char> back(8 * bpr, 0xEE);
  EXPECT_EQ(c.ReadLines(back.data(), 8), 16);
  EXPECT_EQ(c.lastLinesRead(), 5);
  EXPECT_EQ(c.linesRead(), 5);
  EXPECT_EQ(std::memcmp(back.data(), rows.data(), 5 * bpr), 0);
  EXPECT_EQ(back[6 * bpr], 0xEE);  // nothing delivered beyond
  EXPECT_TRUE(logHas("Pipelines", "warning: number of lines read 5 don't match number of lines requested 8"));
}

TEST_F(CacheTest, RangeErrorsAndCancelledWrite) {
  TbufferBacked c;
  setup(c);
  TransformMap map = makeMap(18, 10, 100);
  const std::size_t bpr = static_cast<std::size_t>(map.m_bytesPerRow);
  c.setMap(map, ML_PHOTO_MODE);
  std::vector<unsigned char> rows(40 * bpr, 0x11);
  ASSERT_EQ(c.WriteLines(rows.data(), 40), 0);
  // Cancelled after 40 of 100 lines: the cache takes the true height.
  EXPECT_EQ(c.Close(), 0);
  EXPECT_EQ(c.map().m_height, 40);
  EXPECT_TRUE(logHas("Sequence", "Total lines actually written = 40 to file " + c.path()));
  EXPECT_TRUE(c.isComplete());

  std::vector<unsigned short> line(bpr / 2);
  // Line numbers start at 0, so with 40 lines the last valid one is 39. The upper bound in the
  // logged range is the height and is itself out of range.
  EXPECT_EQ(c.ReadSingleLine(line.data(), 40), 16);
  EXPECT_EQ(c.ReadSingleLine(line.data(), 41), 16);
  EXPECT_EQ(c.ReadSingleLine(line.data(), -1), 16);
  EXPECT_TRUE(logHas("Pipelines", "Requested line 41 out of range 0..40."));
  EXPECT_EQ(c.ReadSingleLine(line.data(), 39), 0);

  // A cache cleared is empty and its file gone.
  const std::string path = c.path();
  c.Clear();
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(c.ReadLines(line.data(), 1), 22);
}

TEST_F(CacheTest, LongRequestsAreMadeInChunks) {
  TbufferBacked c;
  setup(c);
  TransformMap map = makeMap(12, 1, 40000);  // gray 8-bit, one byte a line
  c.setMap(map, ML_PHOTO_MODE);
  std::vector<unsigned char> rows(40000);
  // 251 is prime, so the pattern does not line up with chunks of a power of two, and a repeated or
  // skipped chunk would show.
  for (int i = 0; i < 40000; ++i) rows[i] = static_cast<unsigned char>(i % 251);
  ASSERT_EQ(c.WriteLines(rows.data(), 40000), 0);
  std::vector<unsigned char> back(40000, 0);
  ASSERT_EQ(c.ReadLines(back.data(), 40000), 0);
  EXPECT_EQ(back, rows);
}
