// The preview window destination: header, bands on the bus, whole-image
// mode and cancel.
#include <memory>
#include <vector>

#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/store/TVarnixWindow.h"
#include "tests/VarnixExpress/store/StoreTestUtil.h"

using vxtest::pullChain;
using vxtest::SyntheticSource;

namespace {

IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }

// The engine's side: records every window message, and on a band takes the
// band off the bus as the engine does.
class Host : public cCollaborator {
 public:
  // Build the host before the pull starts, or it misses the begin message.
  explicit Host(cCollaborationDictionary* dict) : cCollaborator(dict) {
    for (COLLAB_MSG m : {CM_WINDOW_IMAGE_BEGIN, CM_WINDOW_BAND_READY, CM_WINDOW_IMAGE_END, CM_WINDOW_WHOLE_IMAGE})
      CoSubscribe(m);
  }
  // A band read off the bus belongs to the host, so it is deleted here, after the test has looked
  // at it.
  ~Host() {
    for (Tbuffer* b : bands) delete b;
  }
  // Header and band record arrive as addresses on the bus and are copied at once, so each entry
  // keeps the numbers of its own band even if the window fills the same record again.
  void CoReceiveMessage(COLLAB_MSG m) override {
    events.push_back(m);
    if (m == CM_WINDOW_IMAGE_BEGIN) {
      id = static_cast<int>(CoGetValue(CM_WINDOW_IMAGE_ID));
      header = *reinterpret_cast<CDibHeader*>(CoGetValue(CM_WINDOW_DIB_HEADER));
    }
    // With take off the message is still recorded, but the buffer is never read, so the band stays
    // with the window.
    if ((m == CM_WINDOW_BAND_READY || m == CM_WINDOW_WHOLE_IMAGE) && take) {
      const auto* info = reinterpret_cast<const TVarnixWindow::BandInfo*>(CoGetValue(CM_WINDOW_BAND_INFO));
      records.push_back(*info);
      bands.push_back(reinterpret_cast<Tbuffer*>(CoGetValue(CM_WINDOW_BAND_BUFFER)));
      // Reading the buffer value is what takes the band: the first read above gets the pointer,
      // and this one, within the same message, is expected to give 0.
      secondRead.push_back(CoGetValue(CM_WINDOW_BAND_BUFFER));
    }
  }
  bool take = true;
  int id = 0;
  CDibHeader header;
  std::vector<COLLAB_MSG> events;
  std::vector<TVarnixWindow::BandInfo> records;
  std::vector<Tbuffer*> bands;
  std::vector<CoValue> secondRead;
};

SyntheticSource::Config rgb8(int width, int height) {
  SyntheticSource::Config cfg;
  cfg.type = T(1);  // padded bitmap rows
  cfg.width = width;
  cfg.height = height;
  return cfg;
}

}  // namespace

// Ten lines pulled four at a time arrive as bands of 4, 4 and 2 lines. nextLine is the line after
// the band's last, so the last band has firstLine 8 and nextLine 10.
TEST(TVarnixWindow, BandsAreAnnouncedAndHandedOverOnce) {
  cCollaborationDictionary dict;
  Host host(&dict);
  SyntheticSource::Config cfg = rgb8(7, 10);
  SyntheticSource src(&dict, cfg);
  TVarnixWindow win(&dict, 42);
  EXPECT_STREQ(win.name(), "TVarnixWindow");
  EXPECT_EQ(static_cast<int>(win.wantsFormat()), 4);
  // GetDib returns the window's own header, not a copy. The cast gives both sides the same base
  // pointer type.
  EXPECT_EQ(win.GetDib(), static_cast<CDibBase*>(&win.m_header));
  win.connectInput(&src);
  vxtest::PullResult r = pullChain(&win, 4);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(host.id, 42);
  EXPECT_EQ(host.header.GetBitmapInfoHeader()->biWidth, 7);
  EXPECT_EQ(host.header.GetBitmapInfoHeader()->biHeight, 10);
  EXPECT_EQ(win.enabled(), 1);  // the header was built
  const std::vector<COLLAB_MSG> want = {CM_WINDOW_IMAGE_BEGIN, CM_WINDOW_BAND_READY, CM_WINDOW_BAND_READY,
                                        CM_WINDOW_BAND_READY, CM_WINDOW_IMAGE_END};
  EXPECT_EQ(host.events, want);
  ASSERT_EQ(host.bands.size(), 3u);
  const int firsts[] = {0, 4, 8}, nexts[] = {4, 8, 10};
  int y = 0;
  for (std::size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(host.records[b].firstLine, firsts[b]);
    EXPECT_EQ(host.records[b].reserved, 0);
    EXPECT_EQ(host.records[b].nextLine, nexts[b]);
    EXPECT_EQ(host.records[b].width, 7);
    EXPECT_EQ(host.secondRead[b], 0);  // taken once
    ASSERT_NE(host.bands[b], nullptr);
    ASSERT_EQ(host.bands[b]->lines(), nexts[b] - firsts[b]);
    for (int i = 0; i < host.bands[b]->lines(); ++i, ++y) {
      const std::vector<unsigned char> row = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y);
      // Rows are stepped by the band's own bytesPerRow, while only the length of the source row is
      // compared.
      EXPECT_EQ(std::memcmp(host.bands[b]->data() + i * host.bands[b]->bytesPerRow(), row.data(), row.size()), 0);
    }
  }
  EXPECT_FALSE(win.holdsBand());

  // A block of 0 lines changes nothing and posts nothing.
  host.events.clear();
  Tbuffer buf(win.getOutputMap());
  int zero = 0;
  EXPECT_EQ(win.postGetImage(&zero, &buf), 0);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(win.linesDelivered(), 10);
}

// Nine lines in blocks of two make five bands, the last of one line. With no taker, each new band
// replaces the one before, and the last is freed when the run ends.
TEST(TVarnixWindow, BandNobodyTookIsReplacedAndFreed) {
  cCollaborationDictionary dict;
  Host host(&dict);
  host.take = false;
  SyntheticSource src(&dict, rgb8(3, 9));
  TVarnixWindow win(&dict, 1);
  win.connectInput(&src);
  ASSERT_EQ(pullChain(&win, 2).code, 0);
  EXPECT_EQ(host.bands.size(), 0u);
  EXPECT_FALSE(win.holdsBand());  // freed at the end (the sanitizer build checks no leak)
}

// In this mode the begin, band and end messages are all absent: one message at the end hands over
// a single buffer with all five lines.
TEST(TVarnixWindow, WholeImageModeHandsOverOnceAtTheEnd) {
  cCollaborationDictionary dict;
  Host host(&dict);
  SyntheticSource src(&dict, rgb8(6, 5));
  TVarnixWindow win(&dict, 3);
  win.wholeImage(1);
  win.connectInput(&src);
  ASSERT_EQ(pullChain(&win, 5).code, 0);
  const std::vector<COLLAB_MSG> want = {CM_WINDOW_WHOLE_IMAGE};
  EXPECT_EQ(host.events, want);
  ASSERT_EQ(host.bands.size(), 1u);
  EXPECT_EQ(host.bands[0]->lines(), 5);
  EXPECT_EQ(host.records[0].nextLine, 5);

  // With no line delivered nothing is posted.
  host.events.clear();
  SyntheticSource::Config none = rgb8(6, 5);
  // The source still states a height of 5 but gives no line, so what counts is the lines received,
  // not the height in the map.
  none.deliver = 0;
  SyntheticSource empty(&dict, none);
  TVarnixWindow quiet(&dict, 4);
  quiet.wholeImage(1);
  quiet.connectInput(&empty);
  ASSERT_EQ(pullChain(&quiet, 5).code, 0);
  EXPECT_TRUE(host.events.empty());
}

// After a cancel request the next block is still copied and announced, then
// the pull ends with 1 and the cancel state is on the bus.
TEST(TVarnixWindow, CancelEndsThePullAfterTheBlock) {
  cCollaborationDictionary dict;
  vxtest::BusValues bus(&dict);
  bus.set(CM_CANCEL_STATE, 0);
  Host host(&dict);
  SyntheticSource src(&dict, rgb8(4, 20));
  TVarnixWindow win(&dict, 9);
  win.connectInput(&src);
  // The stage is driven by hand here because the cancel message has to fall between two blocks.
  ASSERT_EQ(win.init(), 0);
  Tbuffer buf(win.getOutputMap());
  ASSERT_TRUE(buf.resize(5));
  int lines = 5;
  ASSERT_EQ(win.getImage(&lines, &buf), 0);
  // The message takes effect within this call: the request is already visible on the next line,
  // before another block is pulled.
  win.CoPostMessage(CM_WINDOW_CANCEL);
  EXPECT_TRUE(win.cancelRequested());
  win.CoPostMessage(CM_PALETTE_CHANGED);  // only traced
  // lines is both request and result, so it is set again before each call.
  lines = 5;
  // The result 1 does not mean the block was lost: the host has a second band, and its nextLine is
  // 10.
  EXPECT_EQ(win.getImage(&lines, &buf), 1);
  EXPECT_EQ(host.bands.size(), 2u);
  EXPECT_EQ(host.records.back().nextLine, 10);
  ASSERT_FALSE(bus.writes(CM_CANCEL_STATE).empty());
  EXPECT_EQ(bus.writes(CM_CANCEL_STATE).back(), 1);
  win.term();
  // The end message is posted after a cancel as well, so a host can rely on it to close what the
  // begin message opened.
  EXPECT_EQ(host.events.back(), CM_WINDOW_IMAGE_END);
}

TEST(TVarnixWindow, PublicationsEndWithTheWindow) {
  cCollaborationDictionary dict;
  {
    auto win = std::make_unique<TVarnixWindow>(&dict, 5);
    SyntheticSource src(&dict, rgb8(2, 2));
    win->connectInput(&src);
    ASSERT_EQ(pullChain(win.get(), 2).code, 0);
    ASSERT_EQ(win->init(), 0);  // a second run keeps one publication each
    win->term();
    // term() ends the run but not the publications; they stay until the window is destroyed at the
    // end of this block.
    EXPECT_NE(dict.publisher(CM_WINDOW_DIB_HEADER), nullptr);
  }
  EXPECT_EQ(dict.publisher(CM_WINDOW_DIB_HEADER), nullptr);
  EXPECT_EQ(dict.publisher(CM_WINDOW_BAND_BUFFER), nullptr);
  EXPECT_EQ(dict.publisher(CM_WINDOW_BAND_INFO), nullptr);
  EXPECT_EQ(dict.publisher(CM_WINDOW_IMAGE_ID), nullptr);
}

// In a preview chain the 8-bit conversion delivers the window's format.
TEST(TVarnixWindow, ConversionDeliversTheWindowsRows) {
  cCollaborationDictionary dict;
  Host host(&dict);
  SyntheticSource::Config cfg;
  cfg.type = T(18);  // gray 16-bit
  cfg.width = 5;
  cfg.height = 3;
  SyntheticSource src(&dict, cfg);
  Tconv8 conv(&dict);
  TVarnixWindow win(&dict, 1);
  conv.connectInput(&src);
  win.connectInput(&conv);
  ASSERT_EQ(pullChain(&win, 3).code, 0);
  EXPECT_EQ(static_cast<int>(conv.format()), 4);
  EXPECT_EQ(static_cast<int>(win.getOutputMap()->m_type), 13);  // padded gray
  EXPECT_EQ(host.header.GetBitmapInfoHeader()->biBitCount, 8);
  EXPECT_EQ(host.header.colorCount(), 256);
  ASSERT_EQ(host.bands.size(), 1u);
  // Five pixels of one byte each, padded to a multiple of four, make 8 bytes.
  EXPECT_EQ(host.bands[0]->bytesPerRow(), 8);
}
