// The 16-bit conversion stage: turns whatever sample layout the device side
// delivers (8, 10, 12 or 16 bits per sample; gray, RGB in either byte order;
// four-sample pixels with an infrared channel; gamma-coded 8-bit data; 1-bit
// rows) into the engine's working layout of 16 bits per sample.
//
// The fourth (infrared) channel of four-sample 16-bit input is split off into
// an image buffer of its own (see InfraredCache.h). With the preference
// "RawFile" set to a nonzero 32-bit value, every converted line is also
// captured into a private diagnostic file under "<temporary root>/RawFiles":
// a big-endian TIFF "Tconv16dat<nnn>.tif", or, for images of more than
// 2,147,483,646 bytes, a headerless "Tconv16dat<nnn>.raw" with a text note
// "Tconv16dat<nnn>.txt" giving its width and length.
#pragma once

#include <cstdint>
#include <cstdio>

#include "VarnixExpress/conv16/InfraredCache.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/transform/Transform.h"

class TIFFFile;

// Engine error codes of the conversion and its capture.
enum : int {
  kConv16NoMemory = 2,
  kConv16CloseFailed = 18,
  kConv16CaptureWriteFailed = 21,
};

class Tconv16 : public TransformSW {
 public:
  // `imageId` names the image whose infrared buffer is asked for.
  Tconv16(cCollaborationDictionary* dict, int imageId);
  ~Tconv16() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int getImage(int* lines, Tbuffer* out) override;
  int delegateToHW(TscanControl* control) override;
  int calcMap() override;
  int preInit() override;
  int postInit() override;
  int postTerm() override;

  // Converts `lines` lines of `src` (laid out as the input map) into `dst`
  // (the output layout) and counts them as delivered. Every write stays
  // inside dst's lines and every read inside src's: a buffer too small for
  // the request is refused with error 2.
  int doConv16(Tbuffer* src, Tbuffer* dst, int lines);

  // True when the first byte in memory of a 32-bit word is its most
  // significant byte.
  static bool PPC();

  // The map that expands gamma-coded 8-bit data (the inverse of the default
  // device curve, gamma 2.2 with slope at most 4), the same for every stage:
  // worked out once per process and copied into each stage that needs it.
  // Null when its memory cannot be had.
  static const Ttonemap* sharedExpansionCurve();

  // The output layout for an input layout: the input with format 2, with
  // four-sample 16-bit and colour-difference input delivered as RGB 16-bit
  // and four-sample 8-bit input as four 16-bit samples.
  static TransformMap outputMapFor(const TransformMap& in);

  // Read access for the chain and for tests.
  int linesDelivered() const { return m_linesDelivered; }
  bool delegationAllowed() const { return m_delegateToneMap != 0; }
  bool captureOn() const { return m_captureFolder[0] != '\0'; }
  bool rawMode() const { return m_rawMode != 0; }
  const char* captureFolder() const { return m_captureFolder; }
  const char* captureFileName() const { return m_captureFileName; }
  int captureNumber() const { return m_captureNumber; }
  const Ttonemap* inverseGammaMap() const { return m_inverseGamma; }
  TinfraredCache* infraredCache() const { return m_infraredCache; }
  IM_PIPELINE_TASK task() const { return m_task; }

 protected:
  // The output layout this stage delivers for an input layout
  // (outputMapFor); the capture file is laid out the same way.
  virtual TransformMap outputLayout(const TransformMap& in);
  // The image buffer that takes the infrared plane, from the bus.
  TinfraredDest* infraredDest();
  // Writes `lines` converted lines of `out` to the capture file. TIFF
  // capture: a failed write is error 21; raw capture: a short write is
  // error 21 when `strictRaw` is set and only logged otherwise.
  int captureLines(Tbuffer* out, int lines, bool strictRaw);
  // Opens the capture file of this scan (postInit).
  int openCapture();
  // Closes the capture of this scan (postTerm); 0 or error 18.
  int closeCapture();
  // Drops whatever capture is still open without publishing a TIFF.
  void dropCapture();

  // Members, in their fixed order.
  std::int32_t m_linesDelivered;
  Tbuffer* m_inputBuffer;           // owned, bound to the input map
  TinfraredCache* m_infraredCache;  // not owned; null when none
  std::uint8_t m_delegateToneMap;   // 1: the scanner may apply the tone curve
  Ttonemap* m_inverseGamma;         // owned; expands gamma-coded 8-bit data
  std::int32_t m_imageId;
  IM_PIPELINE_TASK m_task;
  char m_captureFolder[260];        // empty: capture off
  char m_captureFileName[260];
  std::FILE* m_captureStream;       // raw capture only
  std::int32_t m_captureNumber;
  TIFFFile* m_captureTiff;          // owned; TIFF capture only
  std::uint8_t m_rawMode;
  // Whether the host is big-endian (PPC()); tests of the byte-swapping paths
  // set it.
  std::uint8_t m_hostBigEndian;
};
