// Helpers of the 16-bit conversion tests: a stand-in for the image buffer
// that takes the infrared plane, a private temporary root per test, and the
// "RawFile" switch.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VarnixExpress/conv16/InfraredCache.h"
#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "platform/Preferences.h"
#include "tests/support/TestEnv.h"

namespace conv16test {

// Publishes CM_IMAGE_BUFFER for one image id (as the image record does) and
// answers it with itself; keeps every infrared line it is given.
class FakeInfrared : public cCollaborator, public TinfraredDest, public TinfraredCache {
 public:
  FakeInfrared(cCollaborationDictionary* dict, int imageId) : cCollaborator(dict), m_id(imageId) {
    CoPublish(CM_IMAGE_BUFFER, m_id);
  }
  ~FakeInfrared() override { CoUnPublish(CM_IMAGE_BUFFER, m_id); }

  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index) override {
    if (m != CM_IMAGE_BUFFER) return 0;
    asked.push_back({static_cast<int>(type), static_cast<int>(level), index});
    return giveBuffer ? reinterpret_cast<CoValue>(static_cast<TinfraredDest*>(this)) : 0;
  }

  void setCaching(unsigned char on) override { caching = on; }
  TinfraredCache* Cache() override { return giveCache ? this : nullptr; }
  int CacheComplete() override { return ++completed, 0; }
  void setMap(TransformMap& m, int layout) override {
    map = m;
    mapLayout = layout;
    ++mapsSet;
  }
  int WriteLines(unsigned char* data, unsigned long count) override {
    if (failWrite) return failWrite;
    const std::size_t bpr = static_cast<std::size_t>(map.m_bytesPerRow);
    for (unsigned long i = 0; i < count; ++i) rows.emplace_back(data + i * bpr, data + (i + 1) * bpr);
    return 0;
  }

  struct Ask {
    int type, level, id;
  };
  bool giveBuffer = true;
  bool giveCache = true;
  int failWrite = 0;
  unsigned char caching = 0;
  int completed = 0;
  int mapsSet = 0;
  int mapLayout = -1;
  TransformMap map;
  std::vector<Ask> asked;
  std::vector<std::vector<unsigned char>> rows;

 private:
  int m_id;
};

// Points the temporary root at a fresh folder for the life of the object,
// so that the capture folder of each test starts empty.
class ScopedTempRoot {
 public:
  ScopedTempRoot() : m_old(std::getenv("VARNIX_TMPDIR")), m_root(vxtest::makeTempDir("root")) {
    setenv("VARNIX_TMPDIR", m_root.c_str(), 1);
  }
  ~ScopedTempRoot() { setenv("VARNIX_TMPDIR", m_old.c_str(), 1); }
  const std::string& root() const { return m_root; }
  std::string captures() const { return m_root + "RawFiles/"; }

 private:
  std::string m_old;
  std::string m_root;
};

// Sets the preference "RawFile" (or removes it) for the life of the object.
class ScopedRawFile {
 public:
  explicit ScopedRawFile(const vxplat::PlistValue* value) {
    vxplat::PlistValue d = vxplat::PlistValue::Dictionary();
    if (value) d.set("RawFile", *value);
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, d);
  }
  ~ScopedRawFile() { vxplat::ClearMemoryDomain(vxplat::kEngineDomain); }
};

// Sample i of a row of 16-bit samples in host order.
inline std::uint16_t sample16(const std::vector<unsigned char>& row, std::size_t i) {
  std::uint16_t v;
  std::memcpy(&v, row.data() + 2 * i, 2);
  return v;
}

}  // namespace conv16test
