// Dust and scratch removal with the scanner's infrared plane, for colour
// scans of slides and negatives.
//
// Film dyes are almost transparent to infrared, dust and scratches are not:
// a pixel whose infrared value falls well below the clear level of the image
// is a defect. The stage reads the whole colour image, takes the infrared
// plane of the image from the image record, predicts the infrared density
// from the red density (only the excess counts) and turns the corrected
// plane into a confidence per pixel (0 a defect, 255 clean). It then
// delivers one line per request through three passes that run at fixed
// distances ahead of the delivered line: erosion of the confidence,
// confidence-weighted edge-preserving smoothing (which fills low-confidence
// pixels from confident neighbours) and the directional repair of the
// pixels the smoothing could not fill.
//
// Lines are three 16-bit samples per pixel; any other input, or a film
// that does not allow infrared removal, passes through.
#pragma once

#include <cstdint>

#include "VarnixExpress/irdust/DnsKernels.h"
#include "VarnixExpress/spatial/NoiseEst.h"
#include "VarnixExpress/transform/Transform.h"

// One entry of the scanner model's infrared coefficient table (the device
// layer publishes a table of them for the current media).
struct _HW_DUSTNSCRATCH_COEFFS;

class ThwDustnScratchnSmooth : public TransformSW {
 public:
  ThwDustnScratchnSmooth(cCollaborationDictionary* dict, int imageIndex);
  ~ThwDustnScratchnSmooth() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* out) override;
  int postTerm() override;
  int DebugInit() override;
  int DebugTerm() override;

  // The stage's own dumps: one 16-bit value per pixel and line.
  virtual int DebugGetImageIR(int* lines, Tbuffer* buffer);
  virtual int DebugGetImageIR(int* lines, unsigned char* data);
  virtual int DebugGetImageSigma(int* lines, Tbuffer* buffer);
  virtual int DebugGetImageSigma(int* lines, unsigned char* data);
  virtual int DebugGetImageMed(int* lines, Tbuffer* buffer);
  virtual int DebugGetImageMed(int* lines, unsigned char* data);
  virtual int DebugGetImageIRConf(int* lines, Tbuffer* buffer);
  virtual int DebugGetImageIRConf(int* lines, unsigned char* data);

  // ---- whole-image steps ----
  // Replaces the infrared plane by its red-decorrelated form and sets the
  // infrared background and noise. 0 or 2.
  int dnsDecorrelateImage(int lines, Tbuffer* image);
  // Replaces the infrared plane by the confidence plane (0 ... 255). 0 or 2.
  int dnsComputeIRConfidence(int lines);
  // Sets the four image edges (the rows and columns just inside the border
  // of the content; a pixel with a non-zero red sample is content).
  int findImageEdge(int lines, Tbuffer* image);
  // The eroded confidence (0.0 ... 1.0) of one line into a ring slot.
  int dnsErodeSmDiamond(int line, Tbuffer* image, int slot, double* ring);

  // ---- line passes ----
  // Smooths one line into an output ring line and marks its pixels (17: no
  // confidence, to be repaired; 20: done). 0 or 2.
  int dnsConfSmooth(int line, Tbuffer* source, int* confidenceSlots, double* confidenceRing, int outputSlot,
                    Tbuffer* outputRing, unsigned char* markMap);
  // Repairs the marked pixels of one output line. 0 or 2.
  int dnsRepairNoConfPixels(int line, int* outputSlots, Tbuffer* outputRing, unsigned char* markMap,
                            int* confidenceSlots, double* confidenceRing);

  // The working parameters from the coefficient table and the level; 2 for
  // a missing or empty table.
  int deriveParameters();

  // The height of the image in work: the planned height, or the lines the
  // input actually delivered when it ended early.
  int imageHeight() const { return m_height; }

  // Members, in their fixed order (w = m_wsize).
  DebugDump m_irDump;
  DebugDump m_sigmaDump;
  DebugDump m_medDump;
  DebugDump m_irConfDump;
  bool m_irOff;
  std::int32_t m_pending;
  double m_irBackground;
  double m_irNoise;
  double m_irT1;
  double m_irT2;
  std::int32_t m_wsize;
  double m_sigma;
  double* m_kernel;  // owned, w x w
  double m_y_threshConst;
  double m_cc_threshConst;
  vxirdust::CLUT* m_activityRamp;  // owned, with its table
  NoiseEst m_noiseEst;
  std::int32_t m_confRingSize;  // 2w - 1
  std::int32_t m_nextConfSlot;
  std::int32_t m_nextOutSlot;
  std::int32_t m_smoothLag;    // w - 1
  std::int32_t m_erosionLead;  // 2(w - 1)
  Tbuffer* m_wholeImage;  // owned, over m_wholeMemory
  Tbuffer* m_outRing;     // owned, w lines on the output map
  Tbuffer* m_strip;       // owned, input requests while reading
  Tbuffer* m_irPlane;     // owned, on m_irMap
  TransformMap m_irMap;
  IM_PIPELINE_TASK m_task;
  double* m_confRing;            // owned, W x (2w - 1)
  unsigned char* m_markMap;      // owned, W x w
  std::int32_t m_top, m_bottom, m_left, m_right;
  std::int32_t* m_outSlots;   // owned, per line
  std::int32_t* m_confSlots;  // owned, per line
  bool m_irWanted;
  std::int32_t m_imageIndex;
  std::int32_t m_level;
  std::int32_t m_coeffCount;
  const _HW_DUSTNSCRATCH_COEFFS* m_coeffs;  // not owned
  unsigned char* m_wholeMemory;  // owned
  unsigned char* m_wholeInUse;
  bool m_processing;
  std::uint16_t* m_debugNoise;     // owned, W ("Sigma")
  std::uint16_t* m_debugActivity;  // owned, W ("Med")
  std::int32_t m_debugPos;

  // Beside the fixed members: the eroded-confidence debug line ("IR"), the
  // one-sample map the three per-pixel dumps are written with, whether the
  // debug text is on, whether postInit prepared a pass, and the height.
  std::uint16_t* m_debugConf;  // owned, W
  TransformMap m_debugMap;
  bool m_debugText;
  bool m_worked;
  std::int32_t m_height;
  std::int32_t m_effectiveResolution;

 private:
  void freePass();
  int fetchInfrared();
  int readWholeImage(int request);
  int startProcessing();
  int deliverLine(Tbuffer* out);
  int advanceErosion(int line);
  int advanceSmoothing(int line);
  void logTime(const char* label);
  int debugLine(DebugDump& dump, int* lines, unsigned char* data);
};
