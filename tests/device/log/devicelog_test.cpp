// Device-layer log: settings, level test, banners, destinations, streams.
#include <filesystem>
#include <string>

#include "platform/TempRoot.h"
#include "tests/device/log/LogFixture.h"

using namespace devlogtest;
namespace fs = std::filesystem;

namespace {

// Messages go through local CLog objects, whose switches come from the shared CLogSettings, and
// the tests then read back what reached the destination. Settings are loaded from the in-memory
// preferences, so these are set before logging. Each Instance call here is paired with a Term,
// while the last banner's ids and the indent depth are globals that outlast any one CLog.
class DeviceLogTest : public DeviceLogFixture {};

TEST_F(DeviceLogTest, NothingIsWrittenWithoutPreferences) {
  std::string tavro = vxplat::TempRoot() + "tavro.log";
  // The temp root is shared between tests, so a leftover file would spoil the existence check
  // below.
  fs::remove(tavro);
  CLog log;
  EXPECT_EQ(log.GetOutputStream(LOG_CLASS_ERROR), nullptr);
  log.LogPrintf(static_cast<LONG>(LOG_CLASS_ERROR), "failure %d", 1);
  log.LogString("ordinary");
  EXPECT_FALSE(fs::exists(tavro));
  EXPECT_STREQ(log.LogFilePath(), tavro.c_str());
}

TEST_F(DeviceLogTest, DefaultMaskLetsOnlyErrorsReachTavroLog) {
  std::string tavro = vxplat::TempRoot() + "tavro.log";
  fs::remove(tavro);
  // With no "LogFile" the path falls back to tavro.log, and with no "LogLevel" the mask stays
  // 0x80000040, which drops the ordinary line and passes the error.
  Prefs({{"LogEnabled", N(1)}, {"LogDestination", N(1)}});
  CLog log;
  EXPECT_EQ(CLogSettings::Current()->GetLogLevel(), 0x80000040u);
  log.LogPrintf("Max X Extent: %d", 2550);
  log.LogPrintf(static_cast<LONG>(LOG_CLASS_ERROR), "Open failed: %d", -3);
  EXPECT_EQ(Visible(vxtest::readFile(tavro)), Golden("errors_only.txt"));
  fs::remove(tavro);
}

// An ordinary level needs all its bits in the mask: 0x10000050 fails against 0x10000040 because
// 0x10 is missing. The error rows turn on bit 31 alone: 0x80000040 passes under 0x90000008
// although 0x40 is absent.
TEST_F(DeviceLogTest, LevelTest) {
  struct Case {
    int enabled;
    DWORD destination;
    DWORD mask;
    DWORD level;
    bool expected;
  } cases[] = {
      {0, 1, 0xFFFFFFFF, 0x80000000, false},          // log not enabled
      {1, 0, 0xFFFFFFFF, 0x80000000, false},          // no destination
      {1, 1, 0, 0x80000000, false},                   // "LogLevel" 0
      {1, 1, 0x80000040, 0x80000000, true},           // error class
      {1, 1, 0x80000040, 0x40, false},                // ordinary needs 0x10000000 in the mask
      {1, 1, 0x10000042, 0x40, true},                 // tested as 0x10000040
      {1, 1, 0x10000042, 0x10000002, true},           // trace lines
      {1, 1, 0x10000042, 0x8, false},                 // detail 8 missing
      {1, 1, 0x10000048, 0, true},                    // level 0 is detail 8, ordinary
      {1, 1, 0x10000040, 0, false},
      {1, 1, 0x00000040, 0x80000000, false},          // error tested as 0x80000008
      {1, 1, 0x10000008, 0x80000000, false},          // bit 31 not in the mask
      {1, 1, 0x90000008, 0x80000040, true},
      {1, 1, 0x11000040, 0x01000000, true},           // the profile-dump switch
      {1, 4, 0x10000040, 0x10000050, false},          // one detail bit missing
  };
  CLogSettings* s = CLogSettings::Instance("test");
  for (const auto& c : cases) {
    // The setters change the shared object directly, without rereading preferences, so every row
    // sets all three values.
    s->SetLogEnabled(c.enabled);
    s->SetLogDestination(c.destination);
    s->SetLogLevel(c.mask);
    EXPECT_EQ(s->IsEnabled(c.level) != 0, c.expected)
        << std::hex << "mask 0x" << c.mask << " level 0x" << c.level << " dest " << c.destination;
  }
  CLogSettings::Term();
}

TEST_F(DeviceLogTest, BannersFollowProcessAndThreadChanges) {
  LogTo(0x10000040);
  CLog log;
  log.LogString("first");
  log.LogString("same thread");
  // One id changes at a time, after a second message with unchanged ids, so the golden text ties
  // each banner to its cause.
  g_tid = 0x78;
  log.LogPrintf("thread changed %d", 2);
  g_pid = 0x1a2c;
  log.LogString("process changed");
  g_dwIncrement.store(2);
  log.LogString("indented");
  log.LogPrintfN("part %d;", 1);
  log.LogPrintfN(0x40, "part %d", 2);
  // The depth is global and would otherwise stay at 2 after this test.
  g_dwIncrement.store(0);
  EXPECT_EQ(Text(), Golden("banners.txt"));
}

TEST_F(DeviceLogTest, LogFileSettingAndFilenameAccess) {
  LogTo(0x10000040);
  CLogSettings* s = CLogSettings::Instance(_GUID{});
  char buf[CLogSettings::kNameSize];
  ASSERT_EQ(s->GetLogFilename(buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), path_);
  // An empty or null name is refused with 0 and the stored path stays as it was.
  EXPECT_EQ(s->SetLogFilename(""), 0);
  EXPECT_EQ(s->SetLogFilename(nullptr), 0);
  ASSERT_EQ(s->GetLogFilename(buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), path_);
  EXPECT_EQ(s->SetRegistrySettings(), 1);
  EXPECT_EQ(s->Erase(), 1);
  CLogSettings::Term();

  // Built after Erase and Term, this log still finds the configured path, so neither call removes
  // the preference.
  CLog log;
  EXPECT_STREQ(log.LogFilePath(), path_.c_str());
  log.LogString("to the configured file");
  EXPECT_EQ(Text().find("to the configured file\n<NUL>") != std::string::npos, true);
  EXPECT_FALSE(fs::exists(vxplat::TempRoot() + "tavro.log"));
}

// Values of the wrong type are ignored, not converted: the string "7" leaves the mask at
// 0x80000040, and an integer "LogFile" leaves no file name to return.
TEST_F(DeviceLogTest, UnreadableSettingsKeepDefaults) {
  Prefs({{"LogEnabled", S("1")}, {"LogLevel", S("7")}, {"LogDestination", vxplat::PlistValue::Real(1.0)},
         {"LogFile", N(3)}});
  CLogSettings* s = CLogSettings::Instance("x");
  EXPECT_EQ(s->GetLogEnabled(), 0);
  EXPECT_EQ(s->GetLogLevel(), 0x80000040u);
  char buf[16];
  EXPECT_EQ(s->GetLogFilename(buf, sizeof buf), 0);
  CLogSettings::Term();
}

TEST_F(DeviceLogTest, StreamsAreWrittenWholeOnReleaseOrDestruction) {
  LogTo(0x10000040);
  {
    CLog log;
    log.ReleaseOutputStream(nullptr, 0);
    std::stringstream* a = log.GetOutputStream();
    std::stringstream* b = log.GetOutputStream(0x40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(log.OpenStreamCount(), 2u);
    *a << "released" << '\0';
    // Releasing a stream writes it and drops it from the open count, 2 to 1. Stream b is left for
    // the destructor, which is why the file is read after the block closes.
    log.ReleaseOutputStream(a, 0);
    EXPECT_EQ(log.OpenStreamCount(), 1u);
    *b << "left open" << '\0';
  }
  std::string text = Text();
  EXPECT_NE(text.find("released<NUL>"), std::string::npos);
  EXPECT_NE(text.find("left open<NUL>"), std::string::npos);
}

TEST_F(DeviceLogTest, LongMessagesAreCut) {
  LogTo(0x10000040);
  CLog log;
  // Matching ids keep the banner out, so the whole file can be compared: 16383 characters, then
  // the newline and the NUL added after the cut.
  g_dwLastProcessId.store(g_pid);
  g_dwLastThreadId.store(g_tid);
  log.LogPrintf("%s", std::string(20000, 'x').c_str());
  EXPECT_EQ(Text(), std::string(16383, 'x') + "\n<NUL>");
}

TEST_F(DeviceLogTest, SettingsLiveWhileTheLogHoldsThem) {
  LogTo(0x10000040);
  CLogSettings* first = CLogSettings::Instance(_GUID{});
  int held = CLogSettings::RefCount();
  EXPECT_GE(held, 2);  // theLog and us
  for (int i = 0; i < 3; ++i) {
    CLogSettings* again = CLogSettings::Instance("model");
    EXPECT_EQ(again, first);
    CLogSettings::Term();
  }
  // Gives up this test's own reference. The one theLog holds keeps the object alive, so `first`
  // can still be compared and the count is one lower.
  CLogSettings::Term();
  EXPECT_EQ(CLogSettings::Current(), first);
  EXPECT_EQ(CLogSettings::RefCount(), held - 1);
}

class RecordingLogger : public IApplicationLogger {
 public:
  void Log(DWORD pid, char const* text, DWORD length) override {
    lastPid = pid;
    // Copies by length, since the text contains NUL bytes, and replaces the previous message, so
    // just the last one is kept.
    received.assign(text, length);
  }
  DWORD lastPid = 0;
  std::string received;
};

TEST_F(DeviceLogTest, ApplicationLoggerDestination) {
  Prefs({{"LogEnabled", N(1)}, {"LogDestination", N(LOG_DEST_APPLOGGER | LOG_DEST_DEBUGGER)},
         {"LogLevel", N(0x10000040)}});
  RecordingLogger logger;
  // The settings are handed a pointer to a local object, so it is cleared below before the logger
  // goes out of scope.
  CLogSettings::Instance("host")->SetApplicationLoggerInterface(&logger);
  g_dwLastProcessId.store(g_pid);
  g_dwLastThreadId.store(g_tid);
  {
    CLog log;
    log.LogString("hello");
  }
  CLogSettings::Current()->SetApplicationLoggerInterface(nullptr);
  CLogSettings::Term();
  EXPECT_EQ(logger.lastPid, g_pid);
  // Six characters and two NULs make 8 bytes; the explicit length keeps the string from ending at
  // the first NUL.
  EXPECT_EQ(logger.received, std::string("hello\n\0\0", 8));
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
