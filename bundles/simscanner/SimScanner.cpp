// The simulated scanner: a device bundle whose answers come from a
// description property list, so a test writes a description instead of code.
// The description is the file named by VARNIX_SIM_DESCRIPTION, else the
// bundle's own Resources/Simulation.plist. Its keys (all optional unless
// said):
//   "Scanner", "ADF", "ADF2", "ADFStatus", "XPA", "XPATemplateHeader",
//   "NVRAMInfo", "NVRAMCapabilities", "Compression", "FrontPanel",
//   "HWMatrix", "Events", "Convolution", "Dither": capability records, each a
//   dictionary of named fields (see the tables below), "Bytes" (data: the
//   record's raw start) and "Set" (array of [offset, width 1/2/4, value]).
//   Naming a record gives the device that interface.
//   "XPA2", "LampTimeout", "JobReserve", "XPATemplateSelect", "NVRAM",
//   "ADFStatus": true (or a record) gives the interface.
//   "Templates": array of template records; "TemplateKinds": {"2": record}.
//   "NVRAMData": data; "NVRAMItems": {"1": 42}.
//   "Properties": {"CCD Type": "Sony", "CurrentLampOn": 1} (strings and
//   integers; gives IHWProperty).
//   "SPF": {"Data": data} or {"File": path}, optional "Version": the
//   scanner profile the device offers (plain profile text).
//   "ResCCD", "Resolution": {"Flatbed"|"ADF"|"XPAPositive"|"XPANegative": list}
//     ResCCD list: {"Discrete": [[x, y, ccd]], "Continuous": [[minX, maxX,
//     minY, maxY, ccd, square]], "Magnification": n}
//     Resolution list: {"UseLegacyValues": bool, "Magnification": n,
//     "Discrete": [{"X","MaxX","Y","MaxY","Multiplier","CCD","Native","Modes",
//     "Depths": [..]}], "Continuous": [{"MinX","MaxX","MinY","MaxY","CCD",
//     "Square","Native","Modes","Depths"}]}
//   "Lamps": {"Flatbed": bool, "XPA": bool}; "ADFReady": bool; "ADFPages": n;
//   "ADFPageLength": n; "JamDetail": n; "DuplexEnabled": bool;
//   "UserReadyState": n; "EndOfPageAfterLines": n.
//   "Buttons": {"Count": n (0-65535), "Pressed": [1-based button numbers]}
//   gives the front-panel button interface.
//   "Image": path of a BMP served as scan data, else a test card at
//   "TestCardDPI" (default 300).
//   "XPAPositiveImage", "XPANegativeImage": path of a BMP served by scans of
//   positive film and of negatives through the transparency adapter, else
//   "Image"; with neither, the adapter shows its own pictures (FilmCards.h):
//   four mounted slides, a strip of five colour negatives.
//   Relative paths of "SPF" "File" and of the two adapter images are taken
//   from the description's folder.
//   "Failures": {"Open": {"Result": n, "Status": n, "Skip": n, "Times": n}}
//   by operation name (the names the call log writes).
//   "CallLog": path of a file each call appends its operation name to.
//   "PayloadLog": path of a file the table-sending calls (dither matrix,
//   convolution kernels, hardware matrix) append "name data" lines to.
// A description that cannot be read (not a regular file, larger than a
// property list may be, beyond the property-list bounds), has an unknown
// key or field, gives a number no scanner could have (a resolution or bed
// size of 0, a minimum above its maximum, a tone table of no entries, a
// test card outside 10 to 4800 dpi, a product id outside 0 to 65535), or
// names an Image the device cannot serve, makes Open fail with status 3 and
// a message on standard error naming the field and the fault.
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "bundles/common/BundleSelf.h"
#include "bundles/common/StandInDevice.h"
#include "bundles/simscanner/FilmCards.h"
#include "platform/FileRead.h"
#include "platform/PropertyListBounds.h"

using namespace vxbundle;

namespace {

struct Field {
  const char* name;
  uint16_t offset;
  int width;  // 1, 2, 4; -N text of N bytes; 8 depth list
};

const Field kScannerFields[] = {
    {"ModelNumber", 0, -16}, {"WarmupSeconds", 16, 2}, {"OpticalResolution", 18, 2}, {"MaxResolutionX", 20, 2},
    {"MaxResolutionY", 22, 2}, {"MinResolution", 24, 2}, {"MaxWidth", 28, 4}, {"MinWidth", 32, 4},
    {"MaxHeight", 36, 4}, {"MinHeight", 40, 4}, {"PixelOrder", 44, 2}, {"PixelPacking", 46, 2},
    {"ScanModes", 48, 4}, {"ScanOptions", 52, 4}, {"GreyChannels", 56, 2}, {"PaperPath", 58, 2},
    {"ColorDepths", 62, 8}, {"GreyDepths", 70, 8}, {"GammaEntries", 80, 4}, {"GammaMaxValue", 84, 4},
    {"GammaBytes", 88, 2}, {"GreyCCDResolution", 90, 2}, {nullptr, 0, 0}};
const Field kXPAFields[] = {
    {"Present", 0, 1}, {"ModelNumber", 1, -17}, {"WarmupSeconds", 18, 2}, {"OpticalResolution", 20, 2},
    {"MaxResolutionX", 22, 2}, {"MaxResolutionY", 24, 2}, {"MinResolution", 26, 2}, {"MaxWidth", 28, 4},
    {"MinWidth", 32, 4}, {"MaxHeight", 36, 4}, {"MinHeight", 40, 4}, {"ScanModes", 44, 4}, {"ScanOptions", 48, 4},
    {"GreyChannels", 52, 2}, {"ColorDepths", 56, 8}, {"GreyDepths", 64, 8}, {"GammaEntries", 72, 4},
    {"GammaMaxValue", 76, 4}, {"GammaBytes", 80, 2}, {"Rotation", 82, 2}, {"GreyCCDResolution", 84, 2},
    {nullptr, 0, 0}};
const Field kADFFields[] = {
    {"Present", 0, 1}, {"ModelNumber", 1, -17}, {"Type", 18, 2}, {"DetectsEndOfPage", 20, 1},
    {"FeedDetectsLength", 21, 1}, {"Options", 24, 4}, {"OpticalResolution", 28, 2}, {"MaxResolutionX", 30, 2},
    {"MaxResolutionY", 32, 2}, {"MinResolution", 34, 2}, {"MaxWidth", 36, 4}, {"MinWidth", 40, 4},
    {"MaxHeight", 44, 4}, {"MinHeight", 48, 4}, {"MaxWidthDuplex", 52, 4}, {"MinWidthDuplex", 56, 4},
    {"MaxHeightDuplex", 60, 4}, {"MinHeightDuplex", 64, 4}, {"ScanModes", 68, 4}, {"ScanOptions", 72, 4},
    {"GreyChannels", 76, 2}, {"ColorDepths", 78, 8}, {"GreyDepths", 86, 8}, {"GammaEntries", 96, 4},
    {"GammaMaxValue", 100, 4}, {"GammaBytes", 104, 2}, {"GreyCCDResolution", 106, 2}, {nullptr, 0, 0}};
const Field kADF2Fields[] = {
    {"Present", 0, 1}, {"ModelNumber", 1, -17}, {"Type", 18, 2}, {"DetectsEndOfPage", 20, 1},
    {"FeedDetectsLength", 21, 1}, {"HardwareDuplex", 22, 1}, {"DuplexToggleType", 24, 2}, {"ReversesOrder", 26, 1},
    {"Options", 28, 4}, {"ScanModes", 72, 4}, {"ScanOptions", 76, 4}, {"MaxFeederCapacity", 112, 2},
    {"Rotation", 114, 2}, {nullptr, 0, 0}};
const Field kTemplateHeaderFields[] = {{"Present", 0, 1}, {"ModelNumber", 1, -17}, {"WarmupSeconds", 18, 2},
                                       {"HardwareDetect", 20, 1}, {"TemplateCount", 22, 2}, {nullptr, 0, 0}};
const Field kTemplateFields[] = {{"MediaType", 0, 1}, {"Flags", 2, 2}, {"MaxWidth", 4, 4}, {"MinWidth", 8, 4},
                                 {"MaxHeight", 12, 4}, {"MinHeight", 16, 4}, {"Rotation", 20, 2}, {"Mirror", 22, 1},
                                 {"TemplateType", 24, 2}, {nullptr, 0, 0}};
const Field kNVRAMCapsFields[] = {{"Flags", 0, 4}, {"Size", 4, 4}, {nullptr, 0, 0}};
const Field kCompressionFields[] = {{"Types", 0, 4}, {"DefaultType", 4, 4}, {"Longevity", 8, 4},
                                    {"MinLevel", 12, 4}, {"MaxLevel", 16, 4}, {"Options", 20, 4},
                                    {"MaxHardwareResolution", 24, 2}, {"NotForColor", 28, 4},
                                    {"NotForGrey", 32, 4}, {"NotForBW", 36, 4}, {nullptr, 0, 0}};
const Field kFrontPanelFields[] = {{"Present", 0, 1}, {"Capabilities", 4, 4}, {"Strings", 8, 4}, {nullptr, 0, 0}};
const Field kHWMatrixFields[] = {{"Available", 0, 1}, {nullptr, 0, 0}};
const Field kEventFields[] = {{"ApplicationEvents", 0, 4}, {"DriverEvents", 4, 4}, {nullptr, 0, 0}};
const Field kPresentOnly[] = {{"Present", 0, 1}, {nullptr, 0, 0}};

// A string value read with its length (the bounds check refused a NUL in it).
std::string StringOf(plist_t node) {
  uint64_t len = 0;
  const char* s = plist_get_string_ptr(node, &len);
  return s ? std::string(s, len) : std::string();
}

struct Reader {
  std::string error;

  bool Fault(const std::string& text) {
    if (error.empty()) error = text;
    return false;
  }
  static plist_t Get(plist_t dict, const char* key) {
    return dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
  }
  bool Int(plist_t node, const std::string& where, int64_t* out) {
    if (!node) return Fault(where + ": missing");
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      *out = b;
      return true;
    }
    if (plist_get_node_type(node) != PLIST_UINT) return Fault(where + ": not a number");
    uint64_t v = 0;
    plist_get_uint_val(node, &v);  // negative numbers arrive as two's complement
    *out = static_cast<int64_t>(v);
    return true;
  }
  bool Put(Record& r, size_t off, int width, int64_t v, const std::string& where) {
    if (width == 1 && (v < 0 || v > 0xFF)) return Fault(where + ": out of range");
    if (width == 2 && (v < 0 || v > 0xFFFF)) return Fault(where + ": out of range");
    if (width == 4 && (v < INT32_MIN || v > 0xFFFFFFFFll)) return Fault(where + ": out of range");
    if (off + static_cast<size_t>(width) > r.size()) return Fault(where + ": beyond the record");
    if (width == 1) r[off] = static_cast<uint8_t>(v);
    else if (width == 2) tavro_put_u16(r.data(), off, static_cast<uint16_t>(v));
    else if (width == 4) tavro_put_u32(r.data(), off, static_cast<uint32_t>(v));
    else return Fault(where + ": width must be 1, 2 or 4");
    return true;
  }
  bool RecordFrom(plist_t node, const Field* fields, size_t size, const std::string& name, Record* out) {
    Record r = MakeRecord(size);
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      r[0] = b;
      *out = r;
      return true;
    }
    if (plist_get_node_type(node) != PLIST_DICT) return Fault(name + ": not a dictionary");
    if (!Get(node, "Present") && fields[0].offset == 0 && fields[0].width == 1) r[0] = 1;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    bool ok = true;
    while (ok) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(node, it, &key, &value);
      if (!key) break;
      std::string k = key;
      std::free(key);
      std::string where = name + "." + k;
      if (k == "Bytes") {
        if (plist_get_node_type(value) != PLIST_DATA) { ok = Fault(where + ": not data"); break; }
        char* bytes = nullptr;
        uint64_t len = 0;
        plist_get_data_val(value, &bytes, &len);
        std::memcpy(r.data(), bytes, std::min<uint64_t>(len, r.size()));
        std::free(bytes);
        continue;
      }
      if (k == "Set") {
        if (plist_get_node_type(value) != PLIST_ARRAY) { ok = Fault(where + ": not an array"); break; }
        for (uint32_t i = 0; ok && i < plist_array_get_size(value); ++i) {
          plist_t triple = plist_array_get_item(value, i);
          int64_t o = 0, w = 0, v = 0;
          if (plist_get_node_type(triple) != PLIST_ARRAY || plist_array_get_size(triple) != 3) { ok = Fault(where + ": entries are [offset, width, value]"); break; }
          ok = Int(plist_array_get_item(triple, 0), where, &o) && Int(plist_array_get_item(triple, 1), where, &w) &&
               Int(plist_array_get_item(triple, 2), where, &v) && o >= 0 &&
               Put(r, static_cast<size_t>(o), static_cast<int>(w), v, where);
        }
        continue;
      }
      const Field* f = fields;
      while (f->name && k != f->name) ++f;
      if (!f->name) { ok = Fault(where + ": unknown field"); break; }
      if (f->width < 0) {
        if (plist_get_node_type(value) != PLIST_STRING) { ok = Fault(where + ": not a string"); break; }
        tavro_put_text(r.data(), f->offset, static_cast<size_t>(-f->width), StringOf(value).c_str());
      } else if (f->width == 8) {
        if (plist_get_node_type(value) != PLIST_ARRAY || plist_array_get_size(value) > 8) { ok = Fault(where + ": not a list of at most 8 depths"); break; }
        std::vector<uint8_t> depths;
        for (uint32_t i = 0; ok && i < plist_array_get_size(value); ++i) {
          int64_t d = 0;
          ok = Int(plist_array_get_item(value, i), where, &d) && (d >= 0 && d <= 255 ? true : Fault(where + ": out of range"));
          depths.push_back(static_cast<uint8_t>(d));
        }
        PutDepths(r, f->offset, depths);
      } else {
        int64_t v = 0;
        ok = Int(value, where, &v) && Put(r, f->offset, f->width, v, where);
      }
    }
    std::free(it);
    if (ok) *out = r;
    return ok;
  }

  bool IntArray(plist_t node, const std::string& where, std::vector<int64_t>* out, size_t n) {
    if (plist_get_node_type(node) != PLIST_ARRAY || plist_array_get_size(node) != n)
      return Fault(where + ": needs " + std::to_string(n) + " numbers");
    for (uint32_t i = 0; i < n; ++i) {
      int64_t v = 0;
      if (!Int(plist_array_get_item(node, i), where, &v)) return false;
      out->push_back(v);
    }
    return true;
  }

  // The numbers of a capability record (the scanner's, the transparency
  // adapter's, the feeder's) that no scanner could have, among the fields
  // the description names: a resolution or bed size of 0, a minimum above
  // its maximum, a tone table of no entries (or more than 16 bits index),
  // of no top value or of other than 1 or 2 bytes an entry.
  bool ScannerNumbers(plist_t node, const std::string& name) {
    if (plist_get_node_type(node) != PLIST_DICT) return true;  // a boolean: presence only
    auto given = [&](const char* key, int64_t* v) {
      plist_t n = Get(node, key);
      return n && Int(n, name + "." + key, v);
    };
    auto bad = [&](const char* key, int64_t v, const std::string& why) {
      return Fault(name + "." + key + ": " + std::to_string(v) + " cannot describe a scanner (" + why + ")");
    };
    for (const char* key : {"OpticalResolution", "MaxResolutionX", "MaxResolutionY", "MinResolution", "MaxWidth",
                            "MaxHeight", "GammaMaxValue"}) {
      int64_t v = 0;
      if (given(key, &v) && v < 1) return bad(key, v, "it must be at least 1");
    }
    int64_t v = 0;
    if (given("GammaEntries", &v) && (v < 1 || v > 65536)) return bad("GammaEntries", v, "a tone table has 1 to 65536 entries");
    if (given("GammaBytes", &v) && v != 1 && v != 2) return bad("GammaBytes", v, "an entry takes 1 or 2 bytes");
    const char* pairs[][2] = {{"MinResolution", "MaxResolutionX"}, {"MinResolution", "MaxResolutionY"},
                              {"MinWidth", "MaxWidth"}, {"MinHeight", "MaxHeight"}};
    for (const auto& [low, high] : pairs) {
      int64_t a = 0, b = 0;
      if (given(low, &a) && given(high, &b) && a > b)
        return bad(low, a, std::string("above ") + name + "." + high + ", " + std::to_string(b));
    }
    return error.empty();
  }

  bool ResCCDList(plist_t node, const std::string& where, Record* out) {
    Record r = MakeRecord(TAVRO_RESCCD_LIST_SIZE);
    plist_t d = Get(node, "Discrete"), c = Get(node, "Continuous"), m = Get(node, "Magnification");
    uint32_t nd = d ? plist_array_get_size(d) : 0, nc = c ? plist_array_get_size(c) : 0;
    if (nd > 30 || nc > 30) return Fault(where + ": at most 30 entries per list");
    for (uint32_t i = 0; i < nd; ++i) {
      std::vector<int64_t> v;
      if (!IntArray(plist_array_get_item(d, i), where + ".Discrete", &v, 3)) return false;
      size_t at = TAVRO_CL_DISCRETE + i * TAVRO_CL_DISCRETE_SIZE;
      if (v[0] < 1 || v[1] < 1)
        return Fault(where + ".Discrete: " + std::to_string(v[0]) + " x " + std::to_string(v[1]) +
                     " dpi cannot describe a scanner (at least 1)");
      if (!Put(r, at, 2, v[0], where) || !Put(r, at + 2, 2, v[1], where) || !Put(r, at + 4, 1, v[2], where)) return false;
    }
    for (uint32_t i = 0; i < nc; ++i) {
      std::vector<int64_t> v;
      if (!IntArray(plist_array_get_item(c, i), where + ".Continuous", &v, 6)) return false;
      size_t at = TAVRO_CL_CONTINUOUS + i * TAVRO_CL_CONTINUOUS_SIZE;
      if (v[0] < 1 || v[2] < 1 || v[0] > v[1] || v[2] > v[3])
        return Fault(where + ".Continuous: " + std::to_string(v[0]) + "-" + std::to_string(v[1]) + " x " +
                     std::to_string(v[2]) + "-" + std::to_string(v[3]) +
                     " dpi cannot describe a scanner (from at least 1 up to the maximum)");
      for (int k = 0; k < 4; ++k)
        if (!Put(r, at + 2 * k, 2, v[k], where)) return false;
      if (!Put(r, at + 8, 1, v[4], where) || !Put(r, at + 9, 1, v[5], where)) return false;
    }
    tavro_put_u16(r.data(), TAVRO_CL_DISCRETE_COUNT, static_cast<uint16_t>(nd));
    tavro_put_u16(r.data(), TAVRO_CL_CONTINUOUS_COUNT, static_cast<uint16_t>(nc));
    int64_t mag = 10000;
    if (m && !Int(m, where + ".Magnification", &mag)) return false;
    if (!Put(r, TAVRO_CL_MAGNIFICATION, 4, mag, where)) return false;
    *out = r;
    return true;
  }

  bool EntryFields(plist_t e, Record& r, size_t at, const std::vector<std::pair<const char*, std::pair<int, int>>>& spec,
                   const std::string& where) {
    if (plist_get_node_type(e) != PLIST_DICT) return Fault(where + ": entries are dictionaries");
    for (const auto& [name, ow] : spec) {
      plist_t v = Get(e, name);
      if (!v) continue;
      if (ow.second == 8) {
        if (plist_get_node_type(v) != PLIST_ARRAY || plist_array_get_size(v) > 8) return Fault(where + ".Depths: at most 8");
        for (uint32_t i = 0; i < plist_array_get_size(v); ++i) {
          int64_t dv = 0;
          if (!Int(plist_array_get_item(v, i), where, &dv) || !Put(r, at + ow.first + i, 1, dv, where)) return false;
        }
        continue;
      }
      int64_t x = 0;
      if (!Int(v, where + "." + name, &x) || !Put(r, at + ow.first, ow.second, x, where + "." + name)) return false;
    }
    return true;
  }

  bool ResolutionList(plist_t node, const std::string& where, Record* out) {
    Record r = MakeRecord(TAVRO_RESOLUTION_LIST_SIZE);
    plist_t d = Get(node, "Discrete"), c = Get(node, "Continuous");
    uint32_t nd = d ? plist_array_get_size(d) : 0, nc = c ? plist_array_get_size(c) : 0;
    if (nd > 30 || nc > 30) return Fault(where + ": at most 30 entries per list");
    int64_t legacy = 0, mag = 10000;
    if (plist_t l = Get(node, "UseLegacyValues"); l && !Int(l, where, &legacy)) return false;
    if (plist_t m = Get(node, "Magnification"); m && !Int(m, where, &mag)) return false;
    Put(r, TAVRO_RL_USE_LEGACY, 4, legacy, where);
    Put(r, TAVRO_RL_MAGNIFICATION, 4, mag, where);
    tavro_put_u16(r.data(), TAVRO_RL_DISCRETE_COUNT, static_cast<uint16_t>(nd));
    tavro_put_u16(r.data(), TAVRO_RL_CONTINUOUS_COUNT, static_cast<uint16_t>(nc));
    const std::vector<std::pair<const char*, std::pair<int, int>>> ds = {
        {"X", {TAVRO_RD_X, 2}}, {"MaxX", {TAVRO_RD_MAX_X, 2}}, {"Y", {TAVRO_RD_Y, 2}}, {"MaxY", {TAVRO_RD_MAX_Y, 2}},
        {"Multiplier", {TAVRO_RD_MULTIPLIER, 2}}, {"CCD", {TAVRO_RD_CCD, 1}}, {"Native", {TAVRO_RD_NATIVE, 1}},
        {"Modes", {TAVRO_RD_MODES, 4}}, {"Depths", {TAVRO_RD_DEPTHS, 8}}};
    const std::vector<std::pair<const char*, std::pair<int, int>>> cs = {
        {"MinX", {TAVRO_RC_MIN_X, 2}}, {"MaxX", {TAVRO_RC_MAX_X, 2}}, {"MinY", {TAVRO_RC_MIN_Y, 2}},
        {"MaxY", {TAVRO_RC_MAX_Y, 2}}, {"CCD", {TAVRO_RC_CCD, 1}}, {"Square", {TAVRO_RC_SQUARE, 1}},
        {"Native", {TAVRO_RC_NATIVE, 1}}, {"Modes", {TAVRO_RC_MODES, 4}}, {"Depths", {TAVRO_RC_DEPTHS, 8}}};
    for (uint32_t i = 0; i < nd; ++i)
      if (!EntryFields(plist_array_get_item(d, i), r, TAVRO_RL_DISCRETE + i * TAVRO_RL_ENTRY_SIZE, ds, where + ".Discrete"))
        return false;
    for (uint32_t i = 0; i < nc; ++i)
      if (!EntryFields(plist_array_get_item(c, i), r, TAVRO_RL_CONTINUOUS + i * TAVRO_RL_ENTRY_SIZE, cs, where + ".Continuous"))
        return false;
    *out = r;
    return true;
  }
};

// SPF data named by a file is read up to the decoded size the profile
// decoder accepts (16 MiB).
constexpr size_t kMaxSpfBytes = size_t{16} << 20;

bool Describe(const std::string& path, DeviceConfig* c, std::string* error) {
  // A relative path named by the description is taken from its folder.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  auto beside = [&folder](const std::string& named) { return named.empty() || named[0] == '/' ? named : folder + named; };
  std::string bytes;
  if (!vxplat::ReadRegularFile(path, vxplat::kMaxPropertyListBytes, bytes, error)) return false;
  // Bounded before libplist builds a tree: nesting, size, no NUL in a key.
  std::string why;
  if (!vxplat::CheckPropertyListBounds(bytes, &why)) return *error = path + ": " + why, false;
  plist_t root = nullptr;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0)
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  else
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) {
    if (root) plist_free(root);
    return *error = path + ": not a property-list dictionary", false;
  }
  Reader rd;
  struct RecordKey { const char* key; const Field* fields; size_t size; Record* into; int iface; };
  const RecordKey records[] = {
      {"Scanner", kScannerFields, TAVRO_SCANNER_CAPS_SIZE, &c->scannerCaps, TAVRO_IF_SCANNER},
      {"ADF", kADFFields, TAVRO_ADF_CAPS_SIZE, &c->adfCaps, TAVRO_IF_ADF},
      {"ADF2", kADF2Fields, TAVRO_ADF2_CAPS_SIZE, &c->adf2Caps, TAVRO_IF_ADF2},
      {"ADFStatus", kPresentOnly, TAVRO_ADF_STATUS_CAPS_SIZE, &c->adfStatusCaps, TAVRO_IF_ADF_STATUS},
      {"XPA", kXPAFields, TAVRO_XPA_CAPS_SIZE, &c->xpaCaps, TAVRO_IF_XPA},
      {"XPATemplateHeader", kTemplateHeaderFields, TAVRO_XPA_TEMPLATE_HEADER_SIZE, &c->templateHeader, TAVRO_IF_XPA_TEMPLATE},
      {"NVRAMInfo", kPresentOnly, TAVRO_NVRAM_CAPS_SIZE, &c->nvramInfo, TAVRO_IF_NVRAM},
      {"NVRAMCapabilities", kNVRAMCapsFields, TAVRO_NVRAM_CAPS_SIZE, &c->nvramCaps, TAVRO_IF_NVRAM_WRAPPER},
      {"Compression", kCompressionFields, TAVRO_COMPRESSION_CAPS_SIZE, &c->compressionCaps, TAVRO_IF_COMPRESSION},
      {"FrontPanel", kFrontPanelFields, TAVRO_FRONT_PANEL_CAPS_SIZE, &c->frontPanelCaps, TAVRO_IF_FRONT_PANEL},
      {"HWMatrix", kHWMatrixFields, TAVRO_HW_MATRIX_CAPS_SIZE, &c->hwMatrixCaps, TAVRO_IF_HW_MATRIX},
      {"Events", kEventFields, TAVRO_EVENT_CAPS_SIZE, &c->eventCaps, TAVRO_IF_EVENT_NOTIFY},
      {"Convolution", kPresentOnly, 64, &c->convolutionCaps, TAVRO_IF_CONVOLUTION},
      {"Dither", kPresentOnly, 64, &c->ditherCaps, TAVRO_IF_DITHER},
  };
  const char* flags[] = {"XPA2", "LampTimeout", "JobReserve", "XPATemplateSelect"};
  const int flagIfs[] = {TAVRO_IF_XPA2, TAVRO_IF_LAMP_TIMEOUT, TAVRO_IF_JOB_RESERVE, TAVRO_IF_XPA_TEMPLATE_SELECT};
  const char* others[] = {"Templates", "TemplateKinds", "NVRAMData", "NVRAMItems", "Properties", "SPF", "ResCCD",
                          "Resolution", "Lamps", "ADFReady", "ADFPages", "ADFPageLength", "JamDetail", "DuplexEnabled",
                          "UserReadyState", "EndOfPageAfterLines", "Image", "TestCardDPI", "Failures", "CallLog",
                          "ProductID", "PayloadLog", "Buttons", "XPAPositiveImage", "XPANegativeImage"};
  bool ok = true;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  while (ok) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root, it, &key, &value);
    if (!key) break;
    std::string k = key;
    std::free(key);
    bool known = false;
    for (const auto& r : records)
      if (k == r.key) {
        known = true;
        ok = rd.RecordFrom(value, r.fields, r.size, k, r.into);
        if (ok && (k == "Scanner" || k == "XPA" || k == "ADF")) ok = rd.ScannerNumbers(value, k);
        c->hasInterface[r.iface] = true;
      }
    for (size_t i = 0; i < 4; ++i)
      if (k == flags[i]) {
        known = true;
        int64_t v = 0;
        ok = rd.Int(value, k, &v);
        c->hasInterface[flagIfs[i]] = v != 0;
      }
    for (const char* o : others) known = known || k == o;
    if (!known) ok = rd.Fault(k + ": unknown key");
  }
  std::free(it);
  auto get = [&](const char* k) { return Reader::Get(root, k); };
  auto num = [&](const char* k, int64_t def) {
    int64_t v = def;
    if (plist_t n = get(k)) ok = ok && rd.Int(n, k, &v);
    return v;
  };
  if (ok) {
    const int64_t productId = num("ProductID", 0);
    if (ok && (productId < 0 || productId > 0xFFFF))
      ok = rd.Fault("ProductID: " + std::to_string(productId) + " is no product id (0 to 65535; 0: the bundle's)");
    c->productId = static_cast<uint16_t>(productId);
    c->adfReady = num("ADFReady", 0) != 0;
    c->adfPages = static_cast<uint32_t>(num("ADFPages", 0));
    c->adfPageLength = static_cast<uint32_t>(num("ADFPageLength", 110));
    c->jamDetail = static_cast<uint32_t>(num("JamDetail", 0));
    c->duplexEnabled = num("DuplexEnabled", 0) != 0;
    c->userReadyState = static_cast<uint32_t>(num("UserReadyState", 3));
    c->endOfPageAfterLines = static_cast<uint32_t>(num("EndOfPageAfterLines", 0));
    if (plist_t lamps = get("Lamps")) {
      if (plist_t f = Reader::Get(lamps, "Flatbed")) { int64_t v = 0; ok = ok && rd.Int(f, "Lamps.Flatbed", &v); c->flatbedLampOn = v; }
      if (plist_t x = Reader::Get(lamps, "XPA")) { int64_t v = 0; ok = ok && rd.Int(x, "Lamps.XPA", &v); c->xpaLampOn = v; }
    }
  }
  if (ok) if (plist_t b = get("Buttons")) {
    if (plist_get_node_type(b) != PLIST_DICT) {
      ok = rd.Fault("Buttons: not a dictionary");
    } else {
      int64_t n = 0;
      if (plist_t x = Reader::Get(b, "Count")) ok = rd.Int(x, "Buttons.Count", &n);
      if (ok && (n < 0 || n > 65535)) ok = rd.Fault("Buttons.Count: out of range");
      c->buttonCount = static_cast<uint16_t>(n);
      if (plist_t p = Reader::Get(b, "Pressed"); ok && p) {
        if (plist_get_node_type(p) != PLIST_ARRAY) ok = rd.Fault("Buttons.Pressed: not an array");
        for (uint32_t i = 0; ok && i < plist_array_get_size(p); ++i) {
          int64_t v = 0;
          ok = rd.Int(plist_array_get_item(p, i), "Buttons.Pressed", &v) &&
               (v >= 1 && v <= 65535 ? true : rd.Fault("Buttons.Pressed: out of range"));
          if (ok) c->pressedButtons.push_back(static_cast<uint16_t>(v));
        }
      }
      c->hasInterface[TAVRO_IF_BUTTONS] = true;
    }
  }
  if (ok) if (plist_t t = get("Templates")) {
    for (uint32_t i = 0; ok && i < plist_array_get_size(t); ++i) {
      Record r;
      ok = rd.RecordFrom(plist_array_get_item(t, i), kTemplateFields, TAVRO_TEMPLATE_CAPS_SIZE, "Templates", &r);
      c->templates.push_back(r);
    }
    c->hasInterface[TAVRO_IF_XPA_TEMPLATE] = true;
  }
  auto numberedDict = [&](const char* k, const std::function<bool(uint32_t, plist_t)>& each) {
    plist_t d = get(k);
    if (!d || !ok) return;
    if (plist_get_node_type(d) != PLIST_DICT) { ok = rd.Fault(std::string(k) + ": not a dictionary"); return; }
    plist_dict_iter di = nullptr;
    plist_dict_new_iter(d, &di);
    while (ok) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(d, di, &key, &value);
      if (!key) break;
      uint32_t n = 0;
      std::string ks = key;
      std::free(key);
      ok = ParseNumber(ks, &n) ? each(n, value) : rd.Fault(std::string(k) + "." + ks + ": key is not a number");
    }
    std::free(di);
  };
  numberedDict("TemplateKinds", [&](uint32_t n, plist_t v) {
    return rd.RecordFrom(v, kTemplateFields, TAVRO_TEMPLATE_CAPS_SIZE, "TemplateKinds", &c->templateKinds[n]);
  });
  numberedDict("NVRAMItems", [&](uint32_t n, plist_t v) {
    int64_t x = 0;
    if (!rd.Int(v, "NVRAMItems", &x)) return false;
    c->nvramItems[n] = static_cast<uint32_t>(x);
    return true;
  });
  if (ok) if (plist_t d = get("NVRAMData")) {
    if (plist_get_node_type(d) != PLIST_DATA) ok = rd.Fault("NVRAMData: not data");
    else { char* b = nullptr; uint64_t n = 0; plist_get_data_val(d, &b, &n); c->nvramData.assign(b, b + n); std::free(b); }
  }
  if (ok) if (plist_t p = get("Properties")) {
    c->hasInterface[TAVRO_IF_HW_PROPERTY] = true;
    plist_dict_iter pi = nullptr;
    plist_dict_new_iter(p, &pi);
    while (ok) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(p, pi, &key, &value);
      if (!key) break;
      std::wstring wk(key, key + std::strlen(key));
      std::free(key);
      if (plist_get_node_type(value) == PLIST_STRING) {
        const std::string s = StringOf(value);
        c->stringProperties[wk] = std::wstring(s.begin(), s.end());
      } else {
        int64_t v = 0;
        ok = rd.Int(value, "Properties", &v);
        c->numberProperties[wk] = static_cast<int32_t>(v);
      }
    }
    std::free(pi);
  }
  if (ok) if (plist_t s = get("SPF")) {
    c->hasInterface[TAVRO_IF_SPF] = true;
    if (plist_t d = Reader::Get(s, "Data"); d && plist_get_node_type(d) == PLIST_DATA) {
      char* b = nullptr; uint64_t n = 0; plist_get_data_val(d, &b, &n); c->spfData.assign(b, b + n); std::free(b);
    } else if (plist_t f = Reader::Get(s, "File"); f && plist_get_node_type(f) == PLIST_STRING) {
      std::string data, why;
      if (!vxplat::ReadRegularFile(beside(StringOf(f)), kMaxSpfBytes, data, &why)) ok = rd.Fault("SPF.File: " + why);
      c->spfData.assign(data.begin(), data.end());
    }
    int64_t version = 1;
    if (plist_t v = Reader::Get(s, "Version")) ok = ok && rd.Int(v, "SPF.Version", &version);
    c->spfInfo = MakeRecord(TAVRO_SPF_INFO_SIZE);
    tavro_put_u32(c->spfInfo.data(), TAVRO_SPF_SIZE, static_cast<uint32_t>(c->spfData.size()));
    tavro_put_u32(c->spfInfo.data(), TAVRO_SPF_VERSION, static_cast<uint32_t>(version));
  }
  const char* sources[] = {"Flatbed", "ADF", "XPAPositive", "XPANegative"};
  for (int which = 0; which < 2 && ok; ++which) {
    plist_t lists = get(which == 0 ? "ResCCD" : "Resolution");
    if (!lists) continue;
    c->hasInterface[which == 0 ? TAVRO_IF_RES_CCD : TAVRO_IF_RESOLUTION] = true;
    for (int s = 0; s < 4 && ok; ++s) {
      plist_t l = Reader::Get(lists, sources[s]);
      if (!l) continue;
      std::string where = std::string(which == 0 ? "ResCCD." : "Resolution.") + sources[s];
      ok = which == 0 ? rd.ResCCDList(l, where, &c->resCCD[s]) : rd.ResolutionList(l, where, &c->resolution[s]);
    }
  }
  if (ok) {
    plist_t fail = get("Failures");
    if (fail && plist_get_node_type(fail) == PLIST_DICT) {
      plist_dict_iter fi = nullptr;
      plist_dict_new_iter(fail, &fi);
      while (ok) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(fail, fi, &key, &value);
        if (!key) break;
        std::string op = key;
        std::free(key);
        Failure f;
        int64_t v = 0;
        if (plist_t x = Reader::Get(value, "Result")) { ok = ok && rd.Int(x, op, &v); f.result = static_cast<int32_t>(v); }
        if (plist_t x = Reader::Get(value, "Status")) { ok = ok && rd.Int(x, op, &v); f.status = static_cast<uint32_t>(v); }
        if (plist_t x = Reader::Get(value, "Skip")) { ok = ok && rd.Int(x, op, &v); f.skip = static_cast<uint32_t>(v); }
        if (plist_t x = Reader::Get(value, "Times")) { ok = ok && rd.Int(x, op, &v); f.times = static_cast<int32_t>(v); }
        c->failures[op] = f;
      }
      std::free(fi);
    } else if (fail) {
      ok = rd.Fault("Failures: not a dictionary");
    }
  }
  std::string image, callLog, payloadLog, positiveImage, negativeImage;
  auto str = [&](const char* k, std::string* out) {
    if (plist_t s = get(k)) {
      if (plist_get_node_type(s) == PLIST_STRING) *out = StringOf(s);
      else if (ok) ok = rd.Fault(std::string(k) + ": not a string");
    }
  };
  str("Image", &image);
  str("XPAPositiveImage", &positiveImage);
  str("XPANegativeImage", &negativeImage);
  str("CallLog", &callLog);
  str("PayloadLog", &payloadLog);
  c->callLogPath = callLog;
  c->payloadLogPath = payloadLog;
  const int64_t cardDpi = ok ? num("TestCardDPI", 300) : 300;
  if (ok && (cardDpi < 10 || cardDpi > 4800))
    ok = rd.Fault("TestCardDPI: " + std::to_string(cardDpi) + " is outside 10 to 4800 dpi");
  const uint32_t dpi = ok ? static_cast<uint32_t>(cardDpi) : 300;
  if (ok && !image.empty()) {
    // The image is opened with the description, so that one the device
    // cannot serve (missing, not a regular file, cut short, no bitmap) fails
    // the open with its reason instead of every scan later; the scan that
    // follows reads this opening.
    std::string why;
    std::unique_ptr<PixelSource> opened = OpenBmp(image, &why);
    if (!opened) ok = rd.Fault("Image: " + why);
    auto held = std::make_shared<std::unique_ptr<PixelSource>>(std::move(opened));
    c->openImage = [image, held](std::string* e) { return *held ? std::move(*held) : OpenBmp(image, e); };
  } else {
    c->openImage = [dpi](std::string*) { return MakeTestCard(dpi); };
  }
  // The adapter's own pictures at the resolution of its optical sensor
  // (computed per row, so any resolution costs the same).
  const uint32_t filmDpi = std::clamp<uint32_t>(
      c->xpaCaps.size() >= TAVRO_XPA_CAPS_SIZE ? tavro_get_u16(c->xpaCaps.data(), TAVRO_XC_OPTICAL_RES) : 0, 300, 4800);
  c->openSourceImage = [positive = beside(positiveImage), negative = beside(negativeImage), shared = !image.empty(),
                        filmDpi](uint16_t method, std::string* e) -> std::unique_ptr<PixelSource> {
    if (method != TAVRO_METHOD_XPA_POSITIVE && method != TAVRO_METHOD_XPA_NEGATIVE) return nullptr;
    const std::string& own = method == TAVRO_METHOD_XPA_POSITIVE ? positive : negative;
    if (!own.empty()) return OpenBmp(own, e);
    if (shared) return nullptr;
    return method == TAVRO_METHOD_XPA_POSITIVE ? MakeSlideCard(filmDpi) : MakeNegativeCard(filmDpi);
  };
  plist_free(root);
  if (!ok) *error = path + ": " + rd.error;
  return ok;
}

BundleDevice g_bundle;  // one device for every open of this code; freed at the last close
uint16_t g_productId = 0;

DeviceConfig BuildConfig() {
  DeviceConfig c;
  const char* env = std::getenv("VARNIX_SIM_DESCRIPTION");
  std::string path = env && *env ? env : ResourcesFolder() + "Simulation.plist";
  std::string error;
  if (!Describe(path, &c, &error)) {
    std::fprintf(stderr, "ZQSimScanner: %s\n", error.c_str());
    DeviceConfig broken;
    Failure f;
    f.status = TAVRO_STATUS_NOT_FOUND;
    broken.failures["Open"] = f;
    return broken;
  }
  c.name = "ZQSimScanner";
  if (c.productId == 0) c.productId = g_productId;
  if (c.scannerCaps.empty()) c.scannerCaps = MakeRecord(TAVRO_SCANNER_CAPS_SIZE);
  return c;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SetProductID(uint16_t productId) { g_productId = productId; }

__attribute__((visibility("default"))) int32_t OpenMacTavro(TavroInterfaceTable* table) {
  return OpenBundleDevice(g_bundle, BuildConfig, table);
}

__attribute__((visibility("default"))) void CloseMacTavro(void) { CloseBundleDevice(g_bundle); }

}  // extern "C"
