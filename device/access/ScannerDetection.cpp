/*
 * Builds a list of device records from the property lists in the bundle catalog, then answers
 * lookups by product id, model name or attachment. The constructor does the reading:
 * GenerateDeviceList passes each usable bundle to ReadBundle, which appends a record to m_list and
 * its folder to m_paths at the same index. What is left out adds a line to m_problems and does not
 * stop the rest. The lookups leave the lists unchanged, so returned pointers hold for the object's
 * lifetime. Attachment is asked once per record while the list is built.
 */
#include "device/access/ScannerDetection.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "VarnixExpress/foundation/Portability.h"
#include "device/abi/TavroBundle.h"
#include "device/access/AccessLog.h"
#include "device/access/BundleCatalog.h"
#include "device/access/BundleLoader.h"
#include "device/access/CheckedPath.h"
#include "platform/PropertyList.h"

namespace {

// Must equal the signature in DeviceBundleKind, or bundles listed here would be refused when
// loaded.
constexpr const char* kSignature = "zqTL";

// Copies UTF-8 text into a fixed field, cut to width - 1 bytes without
// splitting a character.
void CopyText(char* to, size_t width, const std::string& from) {
  // `width` must be at least 1. When the first byte left out is a continuation byte, the cut moves
  // back to the start of that character: "ab" plus a two-byte letter in a field of 4 starts at 3
  // and ends at 2, leaving "ab". The rest of the field is zeroed, which also terminates the text.
  size_t n = std::min(from.size(), width - 1);
  if (n < from.size())
    while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, width - n);
}

// Fills record fields from a device dictionary. A key that is missing leaves
// its field zero; a value of the wrong kind (or a number that does not fit
// 16 bits, or a product id outside 0...65535) makes the device unusable and
// is named in `badKey`, with what is wrong in `why`.
struct DeviceReader {
  const vxplat::PlistValue& dict;
  std::string badKey;
  std::string why;

  bool Text(const char* key, char* to, size_t width) {
    const vxplat::PlistValue* v = dict.find(key);
    if (!v) return true;
    if (!v->isString()) return Bad(key);
    CopyText(to, width, v->string());
    return true;
  }
  bool Number(const char* key, WORD* to) {
    const vxplat::PlistValue* v = dict.find(key);
    if (!v) return true;
    // Read into a local first, so a bad value leaves the record's field untouched.
    unsigned short value = 0;
    if (!vxdev::ReadDeviceNumber(*v, &value)) return Bad(key);
    *to = value;
    return true;
  }
  bool ProductId(WORD* to) {
    const vxplat::PlistValue* v = dict.find("pid");
    if (!v) return true;
    unsigned short value = 0;
    if (!vxdev::ReadProductId(*v, &value)) return Bad("pid", "is not a product id from 0 to 65535");
    *to = value;
    return true;
  }
  // Returns false so that a reader can record the fault and fail in one statement.
  bool Bad(const char* key, const char* what = "has an unusable value") {
    badKey = key;
    why = what;
    return false;
  }
};

}  // namespace

ScannerDetection::ScannerDetection() { GenerateDeviceList(); }
ScannerDetection::~ScannerDetection() {
  m_list.clear();
  m_paths.clear();
}

std::vector<std::string> ScannerDetection::GetDirectoryItemNamesWithSuffix(const std::string& folder,
                                                                           const std::string& suffix) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  return vxdev::NamesWithSuffix(fd, suffix);
}

void ScannerDetection::GenerateDeviceList() {
  std::shared_ptr<const vxdev::BundleCatalog> catalog = vxdev::BundleCatalog::Get();
  // Assigned before any bundle is read, because ReadBundle appends to the same list through
  // Problem.
  m_problems = catalog->Refusals();  // logged when the catalog was made
  for (const auto& bundle : catalog->Entries())
    if (bundle.usable()) ReadBundle(bundle);
}

void ScannerDetection::ReadBundle(const vxdev::BundleEntry& bundle) {
  const vxplat::PlistValue* sig = bundle.info.find("CFBundleSignature");
  // Left without a problem entry, since other kinds of bundle share the roots.
  if (!sig || !sig->isString() || sig->string() != kSignature) return;  // not a bundle of a scanner family

  const std::string tavroPath = bundle.path + "/Contents/Resources/Tavro.plist";
  if (!bundle.hasTavro || !bundle.tavro.isDictionary()) {
    // The catalog's reason names the file already.
    Problem(bundle.hasTavro ? tavroPath + " is not a readable property list: not a dictionary"
                            : bundle.tavroError);
    return;
  }
  const vxplat::PlistValue* devices = bundle.tavro.find("devices");
  if (!devices || !devices->isArray()) {
    Problem(tavroPath + ": key \"devices\" missing or not an array");
    return;
  }
  const std::string name = bundle.Name();
  // The name is looked up again as a folder of the root; cut, it would name another.
  if (name.size() > 31) {
    Problem(bundle.path + ": bundle name longer than 31 characters, skipped");
    return;
  }
  // Position in the property list, counting skipped entries too, so a message names the entry as
  // the file has it. Each way through the loop advances it once.
  size_t index = 0;
  for (const auto& d : devices->items()) {
    auto rec = std::make_unique<InstalledDevice>();
    std::memset(rec.get(), 0, sizeof *rec);
    if (!d.isDictionary()) {
      Problem(tavroPath + ": devices[" + std::to_string(index++) + "] is not a dictionary, skipped");
      continue;
    }
    DeviceReader r{d, {}, {}};
    // Stops at the first bad key, which is the one the problem line names. A missing key passes
    // and leaves zero.
    bool ok = r.ProductId(&rec->pid) && r.Number("button_number", &rec->buttonCount) &&
              r.Text("ModelNumber", rec->modelNumber, 32) && r.Text("ModelName", rec->modelName, 32) &&
              r.Number("defaultResolutionDocument", &rec->defaultResolutionDocument) &&
              r.Number("defaultResolutionFilm", &rec->defaultResolutionFilm) &&
              r.Number("defaultResolutionPhoto", &rec->defaultResolutionPhoto) &&
              r.Number("defaultScalingDocument", &rec->defaultScalingDocument) &&
              r.Number("defaultScalingFilm", &rec->defaultScalingFilm) &&
              r.Number("defaultScalingPhoto", &rec->defaultScalingPhoto);
    if (ok) {
      if (const vxplat::PlistValue* k = d.find("kodachromeSlideSupport")) {
        // A number or string is refused here, not read as true or false.
        if (k->isBoolean()) rec->kodachromeSlideSupport = k->boolean() ? 1 : 0;
        else ok = r.Bad("kodachromeSlideSupport");
      }
    }
    // With a button count of zero the names are not looked at, so even a malformed "buttons" value
    // does no harm to the device.
    if (ok && rec->buttonCount != 0) {
      const vxplat::PlistValue* buttons = d.find("buttons");
      if (buttons && !buttons->isArray()) {
        ok = r.Bad("buttons");
      } else if (buttons) {
        size_t b = 0;
        for (const auto& item : buttons->items()) {
          // The record has room for ten names. The test comes before the type check, so an
          // eleventh item of the wrong kind is not noticed.
          if (b == 10) break;  // at most ten; further names are ignored
          if (!item.isString()) {
            ok = r.Bad("buttons");
            break;
          }
          CopyText(rec->buttons[b++], 64, item.string());
        }
      }
    }
    if (!ok) {
      Problem(tavroPath + ": devices[" + std::to_string(index++) + "]: key \"" + r.badKey + "\" " + r.why +
              ", device skipped");
      continue;
    }
    CopyText(rec->bundle, 32, name);
    // Loads and unloads the bus-access bundle for this one question, so building the list costs
    // one load per device with a nonzero id.
    rec->connected = FindScannerOnBus(rec->pid) != 0 ? 1 : 0;
    // The pseudo device also counts as attached when the stored value UseBmpFile is a four-byte 1.
    if (rec->pid == 0xFFFF) {
      DWORD type = 0, value = 0, size = sizeof value;
      if (GetRegValue("UseBmpFile", &type, reinterpret_cast<unsigned char*>(&value), &size) == 0 && size == 4 &&
          value == 1)
        rec->connected = 1;
    }
    // Both vectors must grow together; BundlePathsFromPID pairs them by index.
    m_list.push_back(std::move(rec));
    m_paths.push_back(bundle.path);
    ++index;
  }
}

void ScannerDetection::Problem(const std::string& why) {
  vxdev::AccessLog(true, "ScannerDetection: %s", why.c_str());
  m_problems.push_back(why);
}

std::vector<std::string> ScannerDetection::BundlePathsFromPID(unsigned short pid) const {
  std::vector<std::string> paths;
  // Several records of one bundle may carry the same id, hence the search for a path already
  // taken. It keeps first-seen order, which sorting would lose.
  for (size_t i = 0; i < m_list.size(); ++i)
    if (m_list[i]->pid == pid && std::find(paths.begin(), paths.end(), m_paths[i]) == paths.end())
      paths.push_back(m_paths[i]);
  return paths;
}

unsigned short ScannerDetection::FindScannerOnBus(unsigned short pid) {
  // Zero is also the answer for "not attached", so it is settled without loading anything.
  if (pid == 0) return 0;
  vxdev::LoadedBundle bundle;
  if (!bundle.LoadNamed("zqAccess.bundle", vxdev::BusAccessBundleKind())) return 0;
  auto find = reinterpret_cast<TavroFindScannerFn>(bundle.Symbol(TAVRO_ENTRY_FIND_SCANNER));
  // The call must finish before `bundle` goes out of scope, as its destructor unmaps the code
  // behind `find`.
  return find && find(pid) != 0 ? pid : 0;
}

// When bundles share an id, the earliest record wins, and the three lookups below agree on it.
const InstalledDevice* ScannerDetection::First(unsigned short pid) const {
  for (const auto& d : m_list)
    if (d->pid == pid) return d.get();
  return nullptr;
}

const char* ScannerDetection::TavroLibFromPID(unsigned short pid) const {
  const InstalledDevice* d = First(pid);
  // Points into the record itself, so the caller must not free it.
  return d ? d->bundle : nullptr;
}
const char* ScannerDetection::ModelNameFromPID(unsigned short pid) const {
  const InstalledDevice* d = First(pid);
  return d ? d->modelName : nullptr;
}
const char* ScannerDetection::ModelNumberFromPID(unsigned short pid) const {
  const InstalledDevice* d = First(pid);
  return d ? d->modelNumber : nullptr;
}

int ScannerDetection::GetFirstScanner(InstalledDevice* out) const {
  for (const auto& d : m_list)
    if (d->connected) {
      // Copies the whole record, so it outlives this object. `out` may be null to ask for
      // existence alone, and stays untouched when the result is 0.
      if (out) *out = *d;
      return 1;
    }
  return 0;
}

int ScannerDetection::GetScannerFromModelNameW(const wchar_t* name, InstalledDevice* out) const {
  if (!name) return 0;
  char narrow[256] = {};
  // "%ls" converts by the current C locale and returns a negative value for a character it cannot
  // represent. Names that need more than 255 bytes are cut, which cannot cause a false match
  // because a stored model name has at most 31.
  if (std::snprintf(narrow, sizeof narrow, "%ls", name) < 0) return 0;
  for (const auto& d : m_list)
    if (std::strcmp(d->modelName, narrow) == 0) {
      if (out) *out = *d;
      return 1;
    }
  return 0;
}
