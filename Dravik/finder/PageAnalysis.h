// The page-analysis stage: the pipeline stage through which the analysis
// sees a scan. It passes every line on unchanged and hands each strip of
// 16-bit lines to the analysis facade. Before the first strip it turns the
// scan's description and the device's properties on the bus into analysis
// parameters; after the pull the analysis sequencer has it run the
// analysis and reads the regions, their skew and type, the orientation and
// the blank-page status.
//
// While a stage lives it holds the lock of the process-wide parameter
// table, so two pipes never analyse at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/transform/Transform.h"

class Dravik;
struct RegionTypedef;
struct SInterframeGap;
struct SFrameFilmBase;

class TpageAnalysis : public TransformSW {
 public:
  static constexpr int kModelChars = 128;
  // The longest configuration text taken from the bus.
  static constexpr std::intptr_t kMaxDcfBytes = 1 << 20;

  explicit TpageAnalysis(cCollaborationDictionary* dict);
  ~TpageAnalysis() override;

  int getImage(int* lines, Tbuffer* buffer) override;
  int term() override;
  int calcMap() override;
  int getPixel(Tpixel& pixel) override;
  int preInit() override;
  int postInit() override;
  int postTerm() override;

  // After the pull.
  int DoAnalysis();
  std::int16_t getImageCount() const { return m_regionCount; }
  TimRect getImageRect(short i);
  double getSkewAngle(short i);
  // The quarter turns (0 to 3) the engine turns the page by: the analysis'
  // orientation when automatic orientation is on, else 0.
  int getOrientation();
  // The orientation in degrees (0 or 90) the analysis decided for this page,
  // whatever the engine does with it; -1 when it decided none (the finder
  // decides it on its document path only).
  int getPageOrientation();
  int getBlankPageStatus();
  int getImageType(short i);
  // The kind of zone the analysis saw in region i (text, photo, drawing,
  // table, a document's box or the whole bed: the finder's region types);
  // -1 when there is no such region.
  int getZoneType(short i);
  // The film base the finder measured beside region i as CM_FILM_BASE
  // carries it: the one measured next to the frame itself (slot 80), else
  // the interframe gap of the strip it lies in; 0 when none was measured
  // there.
  std::int32_t getFilmBase(short i);
  // The film base of the gap records (slot 78) whose strip shares at least
  // half the width of `region`, as CM_FILM_BASE carries it; 0 for none.
  static std::int32_t FilmBaseBeside(const RegionTypedef& region, const SInterframeGap* gaps);
  // The film base of record i of the `count` records of slot 80, as
  // CM_FILM_BASE carries it; 0 when it was not measured.
  static std::int32_t FilmBaseOfFrame(int i, const SFrameFilmBase* frames, int count);

  // Tests.
  Dravik* Facade() const { return m_dravik.get(); }
  const char* ModelString() const { return m_model; }
  const char* ModelString2() const { return m_model2; }
  bool Analysed() const { return m_analysed; }

 private:
  double RegionSkew(short i);

  std::unique_lock<std::recursive_mutex> m_tableLock;
  std::unique_ptr<Dravik> m_dravik;
  std::uint8_t m_enabled = 0;
  std::uint8_t m_adfAttached = 0;
  std::uint8_t m_pageFromAdf = 0;
  char m_model[kModelChars] = {};
  char m_model2[kModelChars] = {};
  std::vector<char> m_dcf;
  std::int16_t m_regionCount = 0;
  bool m_analysed = false;  // strips go to the facade
};
