// The photo stage of the second negative path. It follows the negative
// photo stage's protocol (analysis passes measure the raw film scan and
// publish the automatic controls; rendering passes take the user's controls
// from the bus), but its analysis converts the film into scene-linear values
// and its tables carry the scan only that far: the render stage further down
// the pipe applies the tone curve. The analysis decides the film kind, and
// after every pass the stage publishes whichever of the analysis's three hue
// pairs differ from the values on the bus.
#pragma once

#include <cstdint>

#include "VarnixExpress/photo/Tphoto.h"

class TautoColorNegative3;

class TphotNeg2 : public Tphoto {
 public:
  TphotNeg2(cCollaborationDictionary* dict, int imageId);
  ~TphotNeg2() override;

  int getType() override;
  using Tphoto::highCorrection;
  // Kept by the stage; the analysis always runs without high correction.
  void highCorrection(unsigned char on) override;
  virtual unsigned char highCorrection();
  // The analysis's maps, resampled into the stage's three tables.
  virtual void makeMaps();
  // makeMaps, then the stage's grey table (null: this stage has none).
  virtual unsigned short* getCurve();
  // Every pixel inside the measuring rectangle goes to the analysis; of the
  // three-channel pixels outside it every fifth too, the others only to its
  // brightest list. `line` is the image line of the strip's first row.
  virtual void measure(int* lines, Tbuffer* buffer, int& line);
  virtual void copyRedChannel(int* lines, Tbuffer* buffer);
  // Black-and-white film renders its red channel in all three.
  virtual void blendChannels(int* lines, Tbuffer* buffer);

  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  using Tphoto::CoReceiveMessage;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int delegateToHW(TscanControl* control) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  TautoColorNegative3* negativeAnalysis() const;

 private:
  template <class Pixel>
  void forEachPixel(int lines, Tbuffer* buffer, Pixel pixel);
  void postExposure();
  void publishHuePairs();

  ThueAuto m_publishedPairs[3];  // the pairs whose addresses the bus carries
};
