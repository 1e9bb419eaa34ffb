// The image record's cache of one image level, and the source that replays
// it.
//
// TImageRecDest is the tail of a pipe whose result the engine keeps: every
// line it receives goes to its file-backed cache (TbufferBacked) in the
// folder the bus names under CM_TEMP_DIRECTORY. Once the pipe has ended the
// cache is valid and MakeSource() gives a TfullImageSource, the head of a
// later pipe that reads the image back.
//
// On the bus (CM_IMAGE_BUFFER) a destination travels as its own address.
// The infrared face (TinfraredDest) is its first base, so the same address
// read as a TinfraredDest* reaches it too (the 16-bit conversion does so).
#pragma once

#include <cstdint>

#include "VarnixExpress/conv16/InfraredCache.h"
#include "VarnixExpress/foundation/ImageLevels.h"
#include "VarnixExpress/store/FileBacker.h"
#include "VarnixExpress/store/Tdest.h"

class TfullImageSource;

class TImageRecDest : public TinfraredDest, public Tdest {
 public:
  // The cache is placed in the folder of CM_TEMP_DIRECTORY (the address of
  // a CStringW); without one no backing file can be made.
  TImageRecDest(cCollaborationDictionary* dict, int imageNumber, IM_RESLEVEL level);
  ~TImageRecDest() override;

  // The destination behind a CM_IMAGE_BUFFER value.
  static TImageRecDest* fromBus(CoValue value) { return reinterpret_cast<TImageRecDest*>(value); }
  CoValue busValue() { return reinterpret_cast<CoValue>(this); }

  using Tdest::wantsFormat;
  // Always the 16-bit working format.
  IMAGE_FORMAT wantsFormat() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // The cache holds everything it will get (lines written by others, as the
  // infrared plane): the maps follow the cache, which becomes valid when it
  // holds at least one line. 0, or the error of closing the cache.
  int CacheComplete() override;
  TbufferBacked* Cache() override { return &m_cache; }
  void setCaching(unsigned char on) override { m_caching = on; }
  void ClearCache();
  void FlushCache();
  // A new source over the cached image (owned by the caller); null while
  // the cache is not valid.
  TfullImageSource* MakeSource();
  void LogAttributes();

  bool cacheValid() const { return m_cacheInvalid == 0; }
  int imageNumber() const { return m_imageNumber; }
  int linesReceived() const { return m_linesReceived; }
  IM_RESLEVEL resLevel() const { return m_resLevel; }
  void resLevel(IM_RESLEVEL level) { m_resLevel = level; }
  unsigned char caching() const { return m_caching; }
  unsigned char mirrored() const { return m_mirrored; }
  void mirrored(unsigned char on) { m_mirrored = on; }
  int orientation() const { return m_orientation; }
  void orientation(int quarterTurns) { m_orientation = quarterTurns; }
  double rotation() const { return m_rotation; }
  void rotation(double degrees) { m_rotation = degrees; }
  int inputXRes() const { return m_inputXRes; }

  // Members after the base, in their fixed order.
  cCollaborationDictionary* m_dict;
  TbufferBacked m_cache;
  std::int32_t m_linesReceived;
  std::int32_t m_counter2;
  std::int32_t m_imageNumber;
  std::uint8_t m_cacheInvalid;
  std::uint8_t m_mirrored;
  std::int32_t m_orientation;
  double m_rotation;
  std::int32_t m_inputXRes;
  IM_RESLEVEL m_resLevel;
  std::uint8_t m_capturedS3L;     // set by the pipes
  std::uint8_t m_capturedHwDust;  // set by the pipes
  std::uint8_t m_caching;         // 1: the lines given are cached
  std::uint8_t m_deepPixel = 0;   // set by the pipes

 private:
  bool m_writeFailed = false;
};

class TfullImageSource : public TransformSW {
 public:
  // Input and output maps become copies of `map` (22 is logged for an empty
  // one). `dest` is not owned and must outlive the source.
  TfullImageSource(cCollaborationDictionary* dict, int imageNumber, TransformMap* map, TImageRecDest* dest);
  ~TfullImageSource() override;

  // The head of a chain: no input is initialised, pulled or ended.
  int init() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int term() override;
  TransformMap* getOutputMap() override;

  unsigned char Mirrored() const;
  int Orientation() const;
  double Rotation() const;
  IM_RESLEVEL ResLevel() const;

  int linesServed() const { return m_linesServed; }

  // Members after the base, in their fixed order.
  std::int32_t m_imageNumber;
  std::int32_t m_linesServed;
  TImageRecDest* m_dest;   // not owned
  TbufferBacked* m_cache;  // the destination's cache
  std::int32_t m_reserved;
};
