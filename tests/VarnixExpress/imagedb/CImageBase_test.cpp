/*
 * Checks the image database from the outside: which ids it gives out, what its records and buffers
 * answer, how caches are cleared, who destroys pipes, and where temporary files live. Most tests
 * act through a client on the same collaboration dictionary as the database, and call the database
 * directly where ids, pipes or the flusher are concerned. Bus values are plain integers that often
 * carry pointers, so the fixture's helpers cast them back. No image data is written: a buffer
 * counts as complete once its m_cacheInvalid is set to 0. Tests that look at what destruction
 * leaves behind reset the database themselves before their last checks.
 */
#include "VarnixExpress/imagedb/CImageBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VarnixExpress/attributes/CDefaultImageAttributes.h"
#include "VarnixExpress/attributes/CGeometryAttributes.h"
#include "VarnixExpress/attributes/CImageAttributes.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/imagedb/IImagePipe.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "VarnixExpress/store/TfileName.h"
#include "platform/Preferences.h"
#include "platform/TempRoot.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string narrow(const CStringW& s) { return vxstore::narrowText(s.GetString()); }

// Adds one to the test's counter when destroyed, which makes ownership visible. The counter is a
// local of the test, so the database must let go of its pipes before the test body ends; the tests
// that store such a pipe call db.reset() for that reason.
struct CountedPipe : IImagePipe {
  explicit CountedPipe(int* gone) : gone(gone) {}
  ~CountedPipe() override { ++*gone; }
  int* gone;
};

// Each test gets a fresh instance, so ids start at 1 again in every one of them.
class ImageBaseTest : public ::testing::Test {
 protected:
  CoValue get(COLLAB_MSG m) { return client.CoGetValue(m); }
  CoValue get(COLLAB_MSG m, int id) { return client.CoGetValue(m, id); }
  // Takes plain ints so that tests can also send values outside the enums, such as type 3 or -1.
  CoValue buffer(COLLAB_MSG m, int type, int level, int id) {
    return client.CoGetBufferValue(m, static_cast<IM_BUFFER_TYPE>(type), static_cast<IM_RESLEVEL>(level), id);
  }
  TImageRecDest* dest(int type, int level, int id) {
    return TImageRecDest::fromBus(buffer(CM_IMAGE_BUFFER, type, level, id));
  }
  // Reads the list through the pointer on the bus, without a null check. Each call asks again, so
  // a check after a deletion sees the current list.
  const std::vector<std::int32_t>& idList() {
    return *reinterpret_cast<const std::vector<std::int32_t>*>(get(CM_IMAGE_ID_LIST));
  }

  // The dictionary is declared first because the other members are built on its address. Members
  // are destroyed in reverse order, so it also outlives them.
  cCollaborationDictionary dict;
  vxtest::BusValues model{&dict};
  CDefaultImageAttributes defaults{&dict};
  // Held by pointer so that a test can destroy the database early while the dictionary and the
  // client stay alive.
  std::unique_ptr<CImageBase> db = std::make_unique<CImageBase>(&dict);
  cCollaborator client{&dict};
};

TEST_F(ImageBaseTest, IdSequence) {
  EXPECT_EQ(1, db->CreateImage());
  EXPECT_EQ(2, db->CreateImage());
  db->DeleteRecord(1);
  EXPECT_FALSE(db->ValidImage(1));
  EXPECT_EQ(3, db->CreateImage());  // a freed id is not reused soon
  // Ids 1, 2 and 3 were given out and 1 was deleted, which leaves two records.
  EXPECT_EQ(2, get(CM_IMAGE_COUNT));
  db->DeleteRecord(1);  // no record: nothing happens
  db->DeleteRecord(99);
  EXPECT_EQ(2, db->imageCount());
}

TEST_F(ImageBaseTest, IdsInUseAreSkippedAndTheCounterWraps) {
  // With 5, 6 and 7 taken and the counter at 5, the search passes three ids, returns 8 and leaves
  // the counter at 9.
  for (int id : {5, 6, 7}) db->NewRecord(id);
  db->setNextKey(5);
  EXPECT_EQ(8, db->CreateImage());
  EXPECT_EQ(9u, db->nextKey());

  // Id arithmetic is unsigned: the largest value is followed by 1.
  struct Case {
    // The counter is unsigned while ids are signed: 0xFFFFFFFF comes back as id -1, and the
    // counter then moves on to 1, since 0 is what a failed creation returns.
    std::uint32_t key;
    int id;
    std::uint32_t next;
  };
  const Case cases[] = {
      {0x7FFFFFFFu, INT_MAX, 0x80000000u},
      {0xFFFFFFFFu, -1, 1u},  // the successor would be 0
  };
  for (const Case& c : cases) {
    db->setNextKey(c.key);
    EXPECT_EQ(c.id, db->CreateImage()) << c.key;
    EXPECT_EQ(c.next, db->nextKey()) << c.key;
  }
  // A counter standing at 0 never hands out 0: 1 is in use, so 2.
  db->NewRecord(1);
  db->setNextKey(0);
  EXPECT_EQ(2, db->CreateImage());
}

// Ids 10 to 265 are taken, so a search from 10 uses up its 256 tries and returns 0. The counter
// still moves on to 266, so the next call succeeds at once instead of failing over the same range.
TEST_F(ImageBaseTest, GivesUpAfter256IdsInUse) {
  for (int id = 10; id < 10 + CImageBase::kKeyTries; ++id) db->NewRecord(id);
  db->setNextKey(10);
  EXPECT_EQ(0, db->CreateImage());
  EXPECT_EQ(10u + CImageBase::kKeyTries, db->nextKey());
  EXPECT_EQ(10 + CImageBase::kKeyTries, db->CreateImage());
}

TEST_F(ImageBaseTest, IdListIsSorted) {
  for (int id : {3, 1, 2}) db->NewRecord(id);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3}), idList());
  db->DeleteRecord(2);
  EXPECT_EQ((std::vector<std::int32_t>{1, 3}), idList());
  EXPECT_EQ(2, get(CM_IMAGE_COUNT));
}

TEST_F(ImageBaseTest, RecordValues) {
  const int id = db->CreateImage();
  EXPECT_EQ(4, get(CM_RECORD_STATE, id));
  EXPECT_EQ(2, get(CM_SOURCE_RES_LEVEL, id));
  EXPECT_EQ(0, get(CM_RECORD_FILE_NAME, id));
  // The state starts at 4. Once 0 has been put, the later 7 has no effect.
  client.CoPutValue(CM_RECORD_STATE, 0, id);
  client.CoPutValue(CM_RECORD_STATE, 7, id);
  EXPECT_EQ(0, get(CM_RECORD_STATE, id));  // 0 stays
  client.CoPutValue(CM_SOURCE_RES_LEVEL, 3, id);
  EXPECT_EQ(3, get(CM_SOURCE_RES_LEVEL, id));

  // Ids without a record read 0 and take nothing.
  client.CoPutValue(CM_SOURCE_RES_LEVEL, 3, id + 1);
  EXPECT_EQ(0, get(CM_SOURCE_RES_LEVEL, id + 1));
  EXPECT_EQ(0, get(CM_RECORD_STATE, id + 1));

  CStringW shortName(L"scan.tif");
  // The value is the address of a text pointer, not the text itself. That is why the address of a
  // plain wchar_t pointer can be sent further down in place of a CStringW.
  client.CoPutValue(CM_RECORD_FILE_NAME, reinterpret_cast<CoValue>(&shortName), id);
  auto* name = reinterpret_cast<TfileName*>(get(CM_RECORD_FILE_NAME, id));
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(L"scan.tif", name->name());
  // A long name is kept whole; the 16-bit copy holds 254 units.
  const std::wstring longName(300, L'x');
  const wchar_t* text = longName.c_str();
  client.CoPutValue(CM_RECORD_FILE_NAME, reinterpret_cast<CoValue>(&text), id);
  // A second put changes the existing name object and does not replace it, so a pointer read
  // earlier stays usable and shows the new name.
  EXPECT_EQ(name, reinterpret_cast<TfileName*>(get(CM_RECORD_FILE_NAME, id)));
  EXPECT_EQ(300u, name->name().size());
  const unsigned short* units = name->charNameCopy();
  int n = 0;
  while (units[n] != 0) ++n;
  EXPECT_EQ(254, n);
  client.CoPutValue(CM_RECORD_FILE_NAME, 0, id);  // null: ignored
  EXPECT_EQ(300u, name->name().size());
}

TEST_F(ImageBaseTest, RecordOwnsItsAttributes) {
  const int id = db->CreateImage();
  CImageRecord* record = db->GetImageRecord(id);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(nullptr, db->GetImageRecord(id + 1));
  EXPECT_EQ(record, record->attributes()->record());
  // Record, attributes and geometry must agree on the image: the attributes point back to their
  // record, and the geometry carries its id.
  EXPECT_EQ(id, record->geometry()->imageId());
  EXPECT_EQ(1, get(CM_ANALYSIS_PENDING, id));  // the image attributes answer for the id
  EXPECT_EQ(200, get(CM_FINAL_RESOLUTION, id));
  EXPECT_EQ(0, get(CM_IMAGE_BUFFER, id));  // buffers are read through CoGetBufferValue
}

TEST_F(ImageBaseTest, BufferMessages) {
  const int id = db->CreateImage();
  CImageRecord* record = db->GetImageRecord(id);
  for (int type = 0; type < 3; ++type)
    for (int level = 0; level <= 3; ++level) {
      TImageRecDest* b = dest(type, level, id);
      ASSERT_NE(nullptr, b);
      EXPECT_EQ(level, b->resLevel());
      EXPECT_EQ(0, buffer(CM_BUFFER_AS_SOURCE, type, level, id));  // every buffer starts empty
      EXPECT_EQ(0, buffer(CM_BUFFER_COMPLETE, type, level, id));
    }
  // The spare is not one of the twelve type and level buffers; it is reached through the level
  // Temp.
  EXPECT_EQ(record->spare(), dest(0, Temp, id));
  // Level None, a type past the last one and an id without a record each give 0, not a
  // neighbouring buffer.
  EXPECT_EQ(0, buffer(CM_IMAGE_BUFFER, 0, None, id));
  EXPECT_EQ(0, buffer(CM_IMAGE_BUFFER, 3, FullRes, id));
  EXPECT_EQ(0, buffer(CM_IMAGE_BUFFER, 0, FullRes, id + 1));

  TImageRecDest* full = dest(IM_BUFFER_IR, FullRes, id);
  full->m_cacheInvalid = 0;  // as after a complete write
  EXPECT_EQ(1, buffer(CM_BUFFER_COMPLETE, IM_BUFFER_IR, FullRes, id));
  auto* source = reinterpret_cast<TfullImageSource*>(buffer(CM_BUFFER_AS_SOURCE, IM_BUFFER_IR, FullRes, id));
  ASSERT_NE(nullptr, source);
  EXPECT_EQ(full, source->m_dest);
  // The source made for the message belongs to the caller, who has to delete it.
  delete source;
}

// A swap exchanges the two buffer objects and their level marks. The level's former buffer becomes
// the spare, so no third buffer is needed.
TEST_F(ImageBaseTest, SwapLevels) {
  const int id = db->CreateImage();
  CImageRecord* record = db->GetImageRecord(id);
  for (int type = 0; type < 3; ++type)
    for (int level = 0; level <= 3; ++level) {
      // Both pointers are read anew in each round, because the swap changes them: the buffer that
      // served type 0, level 0 is the spare when level 1 has its turn.
      TImageRecDest* spare = record->spare();
      TImageRecDest* old = dest(type, level, id);
      // A spare that holds no image is not swapped in: the level keeps its
      // buffer.
      spare->m_cacheInvalid = 1;
      EXPECT_EQ(old, TImageRecDest::fromBus(buffer(CM_SWAP_SPARE_BUFFER, type, level, id)));
      EXPECT_EQ(old, dest(type, level, id));
      EXPECT_EQ(spare, record->spare());
      EXPECT_EQ(Temp, spare->resLevel());
      spare->m_cacheInvalid = 0;  // as after a complete write
      // The returned buffer is the one now serving the level, here the former spare. In the
      // refused swap above it was the old one, so a caller can use the result in both cases.
      TImageRecDest* now = TImageRecDest::fromBus(buffer(CM_SWAP_SPARE_BUFFER, type, level, id));
      EXPECT_EQ(spare, now);
      EXPECT_EQ(now, dest(type, level, id));
      EXPECT_EQ(old, record->spare());
      EXPECT_EQ(level, now->resLevel());
      EXPECT_EQ(Temp, old->resLevel());
    }
  TImageRecDest* spare = record->spare();
  // Swapping the spare with itself changes nothing and returns it.
  EXPECT_EQ(spare, TImageRecDest::fromBus(buffer(CM_SWAP_SPARE_BUFFER, 0, Temp, id)));
  EXPECT_EQ(spare, record->spare());
  EXPECT_EQ(0, buffer(CM_SWAP_SPARE_BUFFER, 0, None, id));
  EXPECT_EQ(0, buffer(CM_SWAP_SPARE_BUFFER, -1, FullRes, id));
}

TEST_F(ImageBaseTest, ClearMessages) {
  // Nothing is running, so the clear messages have no work to wait for.
  model.set(CM_ACTIVITY_STATE, 0);
  model.set(CM_SEQUENCE_RUNNING, 0);
  const int id = db->CreateImage();
  CImageRecord* record = db->GetImageRecord(id);
  // Marks the twelve buffers and the spare as complete and schedules the geometry. It has to run
  // before each case, since the previous message may have cleared some of them.
  auto fill = [&] {
    for (int type = 0; type < 3; ++type)
      for (int level = 0; level <= 3; ++level) dest(type, level, id)->m_cacheInvalid = 0;
    record->spare()->m_cacheInvalid = 0;
    client.CoPutValue(CM_GEOMETRY_SCHEDULED, 1, id);
  };
  // Counts the complete buffers of one level over the three types: 3 means untouched, 0 means
  // cleared for all types.
  auto complete = [&](int level) {
    int n = 0;
    for (int type = 0; type < 3; ++type) n += dest(type, level, id)->cacheValid() ? 1 : 0;
    return n;
  };
  struct Case {
    COLLAB_MSG m;
    int thumb, screen, full, high;
    int scheduled;
  };
  // In the first row only the HighRes count falls to 0 and the geometry stays scheduled. In the
  // second only FullRes falls, and the schedule is dropped as well. Deselecting an image clears
  // nothing.
  const Case cases[] = {
      {CM_CLEAR_LEVEL_CACHES, 3, 3, 3, 0, 1},
      {CM_CLEAR_DOC_CACHES, 3, 3, 0, 3, 0},
      {CM_CLEAR_ALL_BUFFERS, 0, 0, 0, 0, 0},
      {CM_IMAGE_DESELECTED, 3, 3, 3, 3, 1},
  };
  for (const Case& c : cases) {
    fill();
    client.CoPostMessage(c.m, id);
    EXPECT_EQ(c.thumb, complete(ThmbRes)) << c.m;
    EXPECT_EQ(c.screen, complete(ScrnRes)) << c.m;
    EXPECT_EQ(c.full, complete(FullRes)) << c.m;
    EXPECT_EQ(c.high, complete(HighRes)) << c.m;
    EXPECT_EQ(c.scheduled, get(CM_GEOMETRY_SCHEDULED, id)) << c.m;
    EXPECT_TRUE(record->spare()->cacheValid()) << c.m;  // the spare is never cleared
  }
  // Another image's message leaves this one alone.
  fill();
  client.CoPostMessage(CM_CLEAR_ALL_BUFFERS, id + 1);
  EXPECT_EQ(3, complete(FullRes));
}

TEST_F(ImageBaseTest, ClearAllFlushesTheImageWorkFirst) {
  model.set(CM_ACTIVITY_STATE, 6);  // a render runs
  const int id = db->CreateImage();
  std::vector<int> flushed;
  bool clearedBeforeFlush = false;
  // Stands in for the image model: it notes the id, looks whether the buffer is still complete,
  // and sets the activity state to 0 as if the render had ended. It refers to locals of this test
  // and is taken out again below.
  db->setWorkFlusher([&](int image) {
    flushed.push_back(image);
    clearedBeforeFlush = !dest(0, FullRes, id)->cacheValid();
    model.set(CM_ACTIVITY_STATE, 0);
  });
  dest(0, FullRes, id)->m_cacheInvalid = 0;
  client.CoPostMessage(CM_CLEAR_ALL_BUFFERS, id);
  // The flusher is called exactly once, with the id of the image being cleared.
  EXPECT_EQ(std::vector<int>{id}, flushed);
  EXPECT_FALSE(clearedBeforeFlush);
  EXPECT_FALSE(dest(0, FullRes, id)->cacheValid());

  // Without an image model the bounded wait runs out and the buffers go.
  db->setWorkFlusher(nullptr);
  // Nobody sets the state back this time, so the message returns only because its wait has a
  // limit.
  model.set(CM_ACTIVITY_STATE, 6);
  dest(0, FullRes, id)->m_cacheInvalid = 0;
  client.CoPostMessage(CM_CLEAR_ALL_BUFFERS, id);
  EXPECT_FALSE(dest(0, FullRes, id)->cacheValid());
}

// AddPipe takes over the pipe. The counter shows when one is destroyed: on replacement, on
// DeletePipe and with the database.
TEST_F(ImageBaseTest, Pipes) {
  int gone = 0;
  db->AddPipe(new CountedPipe(&gone), 4);
  IImagePipe* second = new CountedPipe(&gone);
  db->AddPipe(second, 4);  // the replaced pipe is destroyed
  EXPECT_EQ(1, gone);
  EXPECT_EQ(second, db->GetPipe(4));
  // Putting the same pipe again must not destroy it, or the table would keep a pointer to a dead
  // object.
  db->AddPipe(second, 4);  // the same pipe again: kept
  EXPECT_EQ(1, gone);
  EXPECT_EQ(nullptr, db->GetPipe(5));
  // Deleting an id without a pipe does nothing.
  db->DeletePipe(5);
  db->DeletePipe(4);
  EXPECT_EQ(2, gone);
  EXPECT_EQ(nullptr, db->GetPipe(4));
  db->AddPipe(new CountedPipe(&gone), 6);
  db->CreateImage();
  db.reset();  // records, then the folder, then the pipes
  EXPECT_EQ(3, gone);
}

// ---------------------------------------------------------------------------
// The temporary folder

TEST_F(ImageBaseTest, TemporaryFolderIsPrivateAndPerEngine) {
  // The folder the next engine folder will be: planted with a stale file.
  const std::string parent = vxtest::tempRoot() + "VarnixExpressTemp";
  // The parent has to exist before the mkdir below, which creates one level only.
  ASSERT_FALSE(vxplat::MakePrivateDir(parent).empty());
  // The name is the process id and the next serial: process 812 with serial 4 gives "812-5". It
  // must be worked out before the first read of CM_TEMP_DIRECTORY, which uses that serial up.
  const std::string expected =
      parent + "/" + std::to_string(getpid()) + "-" + std::to_string(CImageBase::folderSerial() + 1);
  ASSERT_EQ(0, mkdir(expected.c_str(), 0700));
  vxtest::writeFile(expected + "/stale.TMP", "old");
  // A subfolder with a file in it shows that the emptying goes below the top level.
  ASSERT_EQ(0, mkdir((expected + "/sub").c_str(), 0700));
  vxtest::writeFile(expected + "/sub/deeper.TMP", "old");

  // This first read is what sets up the folder; creating the database did not.
  const auto* name = reinterpret_cast<const CStringW*>(get(CM_TEMP_DIRECTORY));
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(expected, narrow(*name));
  EXPECT_FALSE(exists(expected + "/stale.TMP"));  // emptied on first use
  EXPECT_FALSE(exists(expected + "/sub"));
  struct stat st;
  ASSERT_EQ(0, stat(expected.c_str(), &st));
  // The mask also covers the set-id and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(0700u, st.st_mode & 07777);
  struct stat pst;
  ASSERT_EQ(0, stat(parent.c_str(), &pst));
  EXPECT_EQ(0700u, pst.st_mode & 07777);

  // A second read gives the same name and does not empty the folder again.
  vxtest::writeFile(expected + "/live.TMP", "live");
  EXPECT_EQ(name, reinterpret_cast<const CStringW*>(get(CM_TEMP_DIRECTORY)));
  EXPECT_TRUE(exists(expected + "/live.TMP"));

  // A second engine never shares (or empties) the first one's folder.
  {
    cCollaborationDictionary other;
    CImageBase second(&other);
    cCollaborator reader(&other);
    const auto* otherName = reinterpret_cast<const CStringW*>(reader.CoGetValue(CM_TEMP_DIRECTORY));
    EXPECT_NE(expected, narrow(*otherName));
    EXPECT_TRUE(exists(narrow(*otherName)));
  }
  // Checked after the second engine has been destroyed too, so neither its start nor its end
  // touched this file.
  EXPECT_TRUE(exists(expected + "/live.TMP"));

  db.reset();  // the engine's folder goes with it
  EXPECT_FALSE(exists(expected));
  EXPECT_TRUE(exists(parent));
}

TEST_F(ImageBaseTest, BuffersLiveInTheFolder) {
  const int id = db->CreateImage();
  // Buffers may use the folder itself or a path below it, so only the beginning of their path is
  // compared.
  const std::string folder = narrow(*reinterpret_cast<const CStringW*>(get(CM_TEMP_DIRECTORY)));
  TImageRecDest* b = dest(0, FullRes, id);
  EXPECT_EQ(folder, vxstore::narrowText(b->m_cache.folder()).substr(0, folder.size()));
  auto* attributeBuffer = reinterpret_cast<TbufferBacked*>(get(CM_ATTRIBUTE_BUFFER_1, id));
  ASSERT_NE(nullptr, attributeBuffer);
  EXPECT_EQ(folder, vxstore::narrowText(attributeBuffer->folder()).substr(0, folder.size()));
}

TEST_F(ImageBaseTest, FolderPutFromOutside) {
  // The "engine" folder is not there yet, so the put has to create it.
  const std::string outside = vxtest::makeTempDir("given") + "engine";
  const CStringW wide(outside.c_str());
  // Putting takes the text pointer itself, while reading gives the address of a CStringW.
  client.CoPutValue(CM_TEMP_DIRECTORY, reinterpret_cast<CoValue>(wide.GetString()));
  EXPECT_TRUE(exists(outside));  // created, not emptied
  vxtest::writeFile(outside + "/keep.TMP", "k");
  EXPECT_EQ(outside, narrow(*reinterpret_cast<const CStringW*>(get(CM_TEMP_DIRECTORY))));
  client.CoPutValue(CM_TEMP_DIRECTORY, 0);  // null: ignored
  EXPECT_EQ(outside, narrow(*reinterpret_cast<const CStringW*>(get(CM_TEMP_DIRECTORY))));
  // Only a folder the engine made for itself is removed with it; one that was put from outside
  // keeps its files.
  db.reset();
  EXPECT_TRUE(exists(outside + "/keep.TMP"));  // not this engine's to empty
}

TEST_F(ImageBaseTest, DelTempFile) {
  const std::string dir = vxtest::makeTempDir("del");
  const std::string outside = vxtest::makeTempDir("outside");
  for (const char* f : {"a.TMP", ".hidden"}) vxtest::writeFile(dir + f, "x");
  vxtest::writeFile(outside + "victim", "x");
  const CStringW wdir(dir.c_str());
  // The plain name is deleted. The name with a leading dot is left in place, and a null name has
  // no effect.
  db->DelTempFile(wdir, L"a.TMP");
  db->DelTempFile(wdir, L".hidden");
  db->DelTempFile(wdir, L"../victim");
  db->DelTempFile(wdir, nullptr);
  EXPECT_FALSE(exists(dir + "a.TMP"));
  EXPECT_TRUE(exists(dir + ".hidden"));
  EXPECT_TRUE(exists(outside + "victim"));
}

TEST_F(ImageBaseTest, FullTableTakesNoMoreImages) {
  // Entries without records keep the test light: only the count matters.
  for (int i = 0; i < CImageBase::kMaxRecords - 1; ++i) db->AddPipe(nullptr, 100000 + i);
  // Null pipes take up places too, so exactly one is left: the next pipe gets it, and the one
  // after is destroyed inside AddPipe.
  EXPECT_EQ(CImageBase::kMaxRecords - 1, db->pipeCount());
  int gone = 0;
  db->AddPipe(new CountedPipe(&gone), 1);
  EXPECT_EQ(0, gone);
  db->AddPipe(new CountedPipe(&gone), 2);  // no room: not kept, not leaked
  EXPECT_EQ(1, gone);
  EXPECT_EQ(nullptr, db->GetPipe(2));
  // Destroys the one pipe that was kept, which brings the count to 2.
  db.reset();
  EXPECT_EQ(2, gone);
}

TEST_F(ImageBaseTest, LogsTheBuffers) {
  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
  prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
  prefs.set("Attributes", vxplat::PlistValue::Integer(1));
  prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
  // The settings must be in place before the log is reset and started again, so that the start
  // finds them.
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  vxlog::ResetEngineLogForTests();
  WriteLogInit();
  // Empties the log first, so that the lines found below come from this test.
  ClearLog("Attributes");
  const int id = db->CreateImage();
  client.CoPostMessage(CM_LOG_IMAGE_ATTRIBUTES, id);
  const std::string text = vxtest::readFile(std::string(LogFolder()) + "Attributes.txt");
  for (const char* line : {"ImageFiles - ImageID 1", "IR Files - ImageID 1", "Retinex Files - ImageID 1",
                           "GeometryAtributes - ImageID 1", "ImageAtributes - ImageID 1", "  FullRes   W    0"})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  // Log and settings belong to the whole process, so they are put back for the tests that follow.
  // The checks above are EXPECTs, which do not leave the test when they fail, so this point is
  // still reached.
  vxlog::ResetEngineLogForTests();
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
}

}  // namespace
