// The clip-alarm stage: in previews, paints pixels whose channel values sit
// at the very top or bottom of the 16-bit range with alarm colours and dims
// every other pixel into 16383 ... 32766, so that the alarms stand out.
//
// Its composite map (built at every preInit from the alarm flags) serves the
// inherited folding and palette operations: for palette images the alarm
// shows through putAnimTable. Painting does not depend on the active flag.
#pragma once

#include <cstdint>

#include "VarnixExpress/tonestages/Tlut.h"

class Tclip : public Tlut {
 public:
  // Alarm channels (CM_CLIP_ALARM_CHANNEL).
  enum : std::int32_t { kChannelComposite = 1, kChannelRed = 2, kChannelGreen = 3, kChannelBlue = 4 };
  // Samples above this raise the highlight alarm, below kShadowLimit the
  // shadow alarm.
  static constexpr unsigned kHighlightLimit = 0xFEFF;
  static constexpr unsigned kShadowLimit = 256;

  // An alarm colour: a spare word, then red, green and blue.
  struct AlarmColour {
    std::uint16_t spare;
    std::uint16_t red;
    std::uint16_t green;
    std::uint16_t blue;
  };

  Tclip(cCollaborationDictionary* dict, int imageId);
  ~Tclip() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int getPixel(Tpixel& pixel) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // A fresh composite map: identity, entries 65280 ... 65535 become 0 with
  // the highlight alarm, entries 0 ... 255 become 65535 with the shadow
  // alarm. False when the map cannot be made.
  bool makeMap();

  // The painting loops.
  void grayClip(int* lines, Tbuffer* buffer);
  void redClip(int* lines, Tbuffer* buffer);
  void greenClip(int* lines, Tbuffer* buffer);
  void blueClip(int* lines, Tbuffer* buffer);
  void compositeClip(int* lines, Tbuffer* buffer);

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::uint8_t m_highlightAlarm;
  std::uint8_t m_shadowAlarm;
  std::uint32_t m_spare;  // cleared by preInit
  std::int32_t m_alarmChannel;
  std::int32_t m_rangeLow;   // 8-bit units
  std::int32_t m_rangeHigh;  // 8-bit units
  std::uint8_t m_rangeAlarm;  // always clear: the range is not used
  AlarmColour m_rangeColour;
  AlarmColour m_highlightColour;
  AlarmColour m_shadowColour;
  AlarmColour m_grayHighlight;
  AlarmColour m_grayShadow;

 private:
  // The colour loop; `channel` 0..2 tests one sample, -1 any of the three.
  void colourClip(int* lines, Tbuffer* buffer, int channel);
  // Lines the buffer can give for the call, and its row length in bytes.
  int usableLines(const int* lines, const Tbuffer* buffer) const;
};
