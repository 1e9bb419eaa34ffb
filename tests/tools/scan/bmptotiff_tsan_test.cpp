// The TIFF made while a bitmap is being saved: a thread standing for the
// engine's save writes the bitmap as the engine does (the header, then
// blocks of rows top row first, each in its bottom-up place, told to the
// follower after each write; then the file renamed over the name held for
// it) while the conversion follows. It gives the very bytes of converting
// the finished file; a save that fails or is abandoned leaves no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/FileReplace.h"
#include "tests/support/TestEnv.h"
#include "tools/scan/BmpToTiff.h"

namespace {

void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// The header (and grey table) of a bottom-up bitmap of the engine's kinds:
// 24-bit, 48-bit with unpadded rows, 8-bit grey, 1-bit.
struct Layout {
  int width, height, bits;
  std::size_t stride() const {
    return bits == 48 ? 6u * static_cast<std::size_t>(width)
                      : (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  }
  std::string header() const {
    const int colours = bits <= 8 ? 1 << bits : 0;
    std::string h(54 + 4 * colours, '\0');
    h[0] = 'B';
    h[1] = 'M';
    const std::uint32_t data = static_cast<std::uint32_t>(stride() * static_cast<std::size_t>(height));
    put32(h, 2, static_cast<std::uint32_t>(h.size()) + data);
    put32(h, 10, static_cast<std::uint32_t>(h.size()));
    put32(h, 14, 40);
    put32(h, 18, static_cast<std::uint32_t>(width));
    put32(h, 22, static_cast<std::uint32_t>(height));
    put16(h, 26, 1);
    put16(h, 28, static_cast<unsigned>(bits));
    put32(h, 34, data);
    put32(h, 38, 11811);  // 300 dpi
    put32(h, 42, 11811);
    put32(h, 46, static_cast<std::uint32_t>(colours));
    for (int i = 0; i < colours; ++i)
      for (int c = 0; c < 3; ++c) h[54 + 4 * i + c] = static_cast<char>(colours > 1 ? i * 255 / (colours - 1) : 0);
    return h;
  }
};

enum class End { Complete, Failed, Abandoned };

// Stands for the engine's save of `target`: writes `layout` in blocks of
// `blockRows` and reports to `follower`. A failed save stops after
// `stopAfter` rows, removes its file and says so; an abandoned one just
// stops there (its file left for the caller).
void save(const Layout& layout, const std::string& target, int blockRows, vxscan::FollowingConversion* follower,
          End end = End::Complete, int stopAfter = 0) {
  const std::string written = target + ".~save";
  const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string header = layout.header();
  ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  const std::size_t stride = layout.stride();
  std::string block;
  for (int first = 0; first < layout.height; first += blockRows) {
    if (end != End::Complete && first >= stopAfter) {
      close(fd);
      if (end == End::Failed) {
        unlink(written.c_str());
        follower->saveEnded(target, false);
      }
      return;
    }
    const int n = std::min(blockRows, layout.height - first);
    // Row `first` is the block's last (bottom-up), each row a pattern of its own.
    block.assign(stride * static_cast<std::size_t>(n), '\0');
    for (int i = 0; i < n; ++i)
      for (std::size_t k = 0; k < stride; ++k)
        block[stride * static_cast<std::size_t>(n - 1 - i) + k] =
            static_cast<char>((first + i) * 31 + static_cast<int>(k) * 7 + (k % 5 == 0 ? 200 : 0));
    const off_t at = static_cast<off_t>(header.size() + stride * static_cast<std::size_t>(layout.height - first - n));
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), at), static_cast<ssize_t>(block.size()));
    follower->rowsSaved(target, written, first + n, layout.height);
  }
  close(fd);
  std::string why;
  ASSERT_TRUE(vxplat::ReplaceWithFile(written, target, &why)) << why;
  follower->saveEnded(target, true);
}

std::string listing(const std::string& dir) {
  std::string out;
  vxtest::runCommand("ls -A '" + dir + "'", &out);
  return out;
}

TEST(FollowingConversion, GivesTheBytesOfConvertingTheFinishedFile) {
  const std::string dir = vxtest::makeTempDir("following");
  struct Case {
    Layout layout;
    int blockRows;
    bool lzw;
    int depth;
  } cases[] = {{{33, 150, 24}, 7, false, 8},  {{33, 150, 24}, 150, true, 16}, {{41, 97, 48}, 10, false, 16},
               {{41, 97, 48}, 3, true, 8},    {{29, 130, 8}, 64, false, 8},   {{29, 130, 8}, 1, true, 16},
               {{45, 200, 1}, 13, false, 8}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string bmp = dir + "in" + std::to_string(n) + ".bmp";
    const std::string tiff = dir + "out" + std::to_string(n) + ".tif";
    const std::string reference = dir + "ref" + std::to_string(n) + ".tif";
    ++n;
    vxtest::writeFile(bmp, "");  // the name held for the save
    vxscan::BmpLayout layout;
    {
      vxscan::FollowingConversion following(bmp, tiff, {c.lzw, c.depth});
      std::thread saving([&] { save(c.layout, bmp, c.blockRows, &following); });
      saving.join();
      following.saveReturned();
      ASSERT_TRUE(following.publish(&layout));
    }
    EXPECT_EQ(layout.width, c.layout.width);
    EXPECT_EQ(layout.height, c.layout.height);
    std::string error;
    ASSERT_TRUE(vxscan::ConvertBmpToTiff(bmp, reference, {c.lzw, c.depth}, nullptr, &error)) << error;
    const std::string made = vxtest::readFile(tiff);
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == vxtest::readFile(reference)) << tiff << " differs from " << reference;
  }
  EXPECT_EQ(listing(dir).find("partial"), std::string::npos) << listing(dir);
}

TEST(FollowingConversion, AFailedOrAbandonedSaveLeavesNoFile) {
  const std::string dir = vxtest::makeTempDir("following");
  const Layout layout{33, 150, 24};
  // Failed half-way: nothing to publish, no TIFF or partial file left.
  {
    const std::string bmp = dir + "failed.bmp";
    vxtest::writeFile(bmp, "");
    vxscan::FollowingConversion following(bmp, dir + "failed.tif", {false, 8});
    std::thread saving([&] { save(layout, bmp, 10, &following, End::Failed, 70); });
    saving.join();
    following.saveReturned();
    EXPECT_FALSE(following.publish(nullptr));
    unlink(bmp.c_str());
  }
  // Reports for another file are not followed.
  {
    const std::string bmp = dir + "other.bmp";
    vxtest::writeFile(bmp, "");
    vxtest::writeFile(dir + "elsewhere.bmp", "");
    vxscan::FollowingConversion following(bmp, dir + "other.tif", {false, 8});
    std::thread saving([&] { save(layout, dir + "elsewhere.bmp", 10, &following); });
    saving.join();
    following.saveReturned();
    EXPECT_FALSE(following.publish(nullptr));
    unlink(bmp.c_str());
    unlink((dir + "elsewhere.bmp").c_str());
  }
  // Abandoned while it waits for rows the save has not written yet: the
  // thread stops and its partial file goes.
  {
    const std::string bmp = dir + "abandoned.bmp";
    vxtest::writeFile(bmp, "");
    {
      vxscan::FollowingConversion following(bmp, dir + "abandoned.tif", {true, 8});
      std::thread saving([&] { save(layout, bmp, 10, &following, End::Abandoned, 40); });
      saving.join();
    }
    unlink(bmp.c_str());
    unlink((bmp + ".~save").c_str());
  }
  EXPECT_EQ(listing(dir), "");
}

}  // namespace
