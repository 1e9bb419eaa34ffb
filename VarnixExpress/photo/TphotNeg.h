// The photo stage of colour and black-and-white negatives: a photo stage
// whose three channel tables are the maps of a negative analysis. In
// analysis passes it samples the scanned 16-bit pixels into the analysis
// and, when the pass ends, runs the analysis and publishes the automatic
// highlight, midtone, shadow and hue; in rendering passes it takes the
// user's controls from the bus, redraws the maps and applies them.
// Black-and-white film is made grey before it is measured and rendered.
#pragma once

#include <cstdint>

#include "VarnixExpress/photo/Tphoto.h"

class TautoColorNegative;

class TphotNeg : public Tphoto {
 public:
  TphotNeg(cCollaborationDictionary* dict, int imageId);
  ~TphotNeg() override;

  int getType() override;
  using Tphoto::highCorrection;
  // Kept by the stage; the analysis always runs without high correction.
  void highCorrection(unsigned char on) override;
  virtual unsigned char highCorrection();
  // The analysis's maps become the stage's channel tables.
  virtual void makeMaps();
  // makeMaps, then the stage's grey table (null when it has none).
  virtual unsigned short* getCurve();
  // Every pixel inside the measuring rectangle goes to the analysis; of the
  // pixels outside it every fifth too, the others only to its brightest
  // list. `line` is the image line of the strip's first row.
  virtual void measure(int* lines, Tbuffer* buffer, int& line);
  virtual void copyRedChannel(int* lines, Tbuffer* buffer);
  // Every pixel becomes the grey (R + 2G + B) / 4.
  virtual void blendChannels(int* lines, Tbuffer* buffer);

  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  using Tphoto::CoReceiveMessage;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int delegateToHW(TscanControl* control) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  TautoColorNegative* negativeAnalysis() const;

 private:
  template <class Pixel>
  void forEachPixel(int lines, Tbuffer* buffer, Pixel pixel);
  void postExposure();
};
