/*
 * Serves the file-format controls of one destination dictionary. A static table, shared by the
 * choosers, ties property names to functions that read and write the dictionary, with fallbacks
 * for a chooser that has none. value and setValue try that table first and treat other keys as
 * paths into the dictionary. A successful write ends in a change notice, and the table's
 * dependencies extend it to the properties that hang on the one changed. To appear in a save
 * panel, the chooser needs loadNib to provide the view before attachToSavePanel is called.
 */
#include "framework/destination/FileTypeChooser.h"

#include <algorithm>
#include <cstdio>

#include "framework/destination/ZQDestinationStrings.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/PlatformException.h"

using vxplat::KeyValueObservable;
using vxplat::PropertyTable;
using S = ZQDestinationStrings;

namespace {
constexpr const char* kFileTypeChooserNib = "ImageFileTypeChooser";
using O = std::optional<PlistValue>;

// The cast is unchecked, so the table may only be given to objects that really are a
// FileTypeChooser.
FileTypeChooser& Chooser(KeyValueObservable& o) { return static_cast<FileTypeChooser&>(o); }
// The pointer is borrowed from the chooser's shared pointer, and null when the chooser has no
// destination.
PlistValue* Destination(KeyValueObservable& o) { return Chooser(o).destination().get(); }

// A property of the destination: `get` with `fallback` without one.
template <typename G>
void Get(PropertyTable& t, const std::string& name, G get, O fallback) {
  // The fallback stands in for a missing destination only; a key missing from an existing one is
  // left to `get`. Both are captured by value because the table outlives this call.
  t.add(name, [get, fallback](KeyValueObservable& o) -> O {
    PlistValue* d = Destination(o);
    return d ? O(vxplat::ToPropertyValue(get(*d))) : fallback;
  });
}

// A property the controls write: `set` with the value as T, then the notice.
template <typename T, typename G, typename Set>
void Prop(PropertyTable& t, const std::string& name, G get, Set set, O fallback) {
  t.add(name, [get, fallback](KeyValueObservable& o) -> O {
    PlistValue* d = Destination(o);
    return d ? O(vxplat::ToPropertyValue(get(*d))) : fallback;
  }, [name, set](KeyValueObservable& o, const O& v) {
    // Without a destination the value is dropped, but the notice below still goes out, so
    // observers can read the property again and find the fallback.
    if (PlistValue* d = Destination(o)) set(*d, vxplat::FromPropertyValue<T>(v));
    o.didChangeValueForKey(name);
  });
}

const PropertyTable& FileTypeTable() {
  static const PropertyTable table = [] {
    PropertyTable t;
    using Text = std::optional<std::string>;
    const O yes = PlistValue::Boolean(true), no = PlistValue::Boolean(false);
    t.add("allDestinationImageTypes",
          [](KeyValueObservable&) -> O { return vxplat::ToPropertyValue(S::allLocalizedImageTypeNames()); });
    Prop<Text>(t, "destinationImageType", [](PlistValue& d) { return destinationImageType(d); },
               [](PlistValue& d, const Text& v) { setDestinationImageType(d, v); }, PlistValue::String("TIFF"));
    // The "-" given without a destination matches neither "TIF" nor "PDF", so the rows of
    // ZQFileTypeSettingRows that depend on those stay hidden. The label follows from the
    // destination, so the setter ignores the value it gets and only sends the notice.
    t.add("destinationImageTypePanelLabel", [](KeyValueObservable& o) -> O {
      PlistValue* d = Destination(o);
      return PlistValue::String(d ? destinationImageTypePanelLabel(*d) : "-");
    }, [](KeyValueObservable& o, const O&) { o.didChangeValueForKey("destinationImageTypePanelLabel"); });
    t.add("allDestinationTiffImageCompressionTypeLabels", [](KeyValueObservable& o) -> O {
      return vxplat::ToPropertyValue(Chooser(o).allDestinationTiffImageCompressionTypeLabels());
    });
    // The setter sends no notice of its own, since the chooser's method it calls already does.
    t.add("destinationTiffImageCompressionType",
          [](KeyValueObservable& o) -> O { return PlistValue::String(Chooser(o).destinationTiffImageCompressionType()); },
          [](KeyValueObservable& o, const O& v) {
            Chooser(o).setDestinationTiffImageCompressionType(vxplat::FromPropertyValue<Text>(v));
          });
    t.add("destinationType", [](KeyValueObservable& o) { return Chooser(o).value(k_destination_type_key); },
          [](KeyValueObservable& o, const O& v) { Chooser(o).setValue(v, k_destination_type_key); });
    // The first character of the type, or empty text when the type is missing, empty or not a
    // string. Writes are ignored, without a notice.
    t.add("destinationTypeAbbreviation", [](KeyValueObservable& o) -> O {
      O type = Chooser(o).value(k_destination_type_key);
      return PlistValue::String(type && type->isString() ? type->string().substr(0, 1) : "");
    }, [](KeyValueObservable&, const O&) {});
    t.add("hideOpenDirectoryCheckBox", [no](KeyValueObservable&) { return no; });
    Prop<bool>(t, "openDirectoryInFinderAfterSave", [](PlistValue& d) { return openDirectoryInFinderAfterSave(d); },
               [](PlistValue& d, bool on) { setOpenDirectoryInFinderAfterSave(d, on); }, no);
    Prop<bool>(t, "destinationImageFileNumbering", [](PlistValue& d) { return destinationImageFileNumbering(d); },
               [](PlistValue& d, bool on) { setDestinationImageFileNumbering(d, on); }, yes);
    Prop<bool>(t, "createMultiPageFiles", [](PlistValue& d) { return createMultiPageFiles(d); },
               [](PlistValue& d, bool on) { setCreateMultiPageFiles(d, on); }, no);
    Prop<bool>(t, "createBookMarks", [](PlistValue& d) { return createBookMarks(d); },
               [](PlistValue& d, bool on) { setCreateBookMarks(d, on); }, no);
    Prop<bool>(t, "includeGraphics", [](PlistValue& d) { return includeGraphics(d); },
               [](PlistValue& d, bool on) { setIncludeGraphics(d, on); }, no);
    Prop<bool>(t, "retainTextColors", [](PlistValue& d) { return retainTextColors(d); },
               [](PlistValue& d, bool on) { setRetainTextColors(d, on); }, no);
    Prop<bool>(t, "embedFonts", [](PlistValue& d) { return embedFonts(d); },
               [](PlistValue& d, bool on) { setEmbedFonts(d, on); }, no);
    Get(t, "createMultiPageFilesEnabled", [](PlistValue& d) { return createMultiPageFilesEnabled(d); }, yes);
    Get(t, "createBookMarksEnabled", [](PlistValue& d) { return createBookMarksEnabled(d); }, yes);
    Get(t, "includeGraphicsEnabled", [](PlistValue& d) { return includeGraphicsEnabled(d); }, yes);
    Get(t, "retainTextColorsEnabled", [](PlistValue& d) { return retainTextColorsEnabled(d); }, yes);
    Get(t, "embedFontsEnabled", [](PlistValue& d) { return embedFontsEnabled(d); }, yes);
    Get(t, "ocrLanguageEnabled", [](PlistValue& d) { return ocrLanguageEnabled(d); }, yes);
    // The three lists of choices have no fallback: without a destination they answer no value, not
    // an empty list.
    Get(t, "imageTextLayeringChoices", [](PlistValue& d) { return imageTextLayeringChoices(d); }, std::nullopt);
    Get(t, "ocrStyleChoices", [](PlistValue& d) { return ocrStyleChoices(d); }, std::nullopt);
    Get(t, "ocrLanguageChoices", [](PlistValue& d) { return ocrLanguageChoices(d); }, std::nullopt);
    Prop<Text>(t, "imageTextLayering", [](PlistValue& d) { return imageTextLayering(d); },
               [](PlistValue& d, const Text& v) { setImageTextLayering(d, v); }, PlistValue::String("Text"));
    Prop<Text>(t, "ocrStyle", [](PlistValue& d) { return ocrStyle(d); },
               [](PlistValue& d, const Text& v) { setOcrStyle(d, v); }, std::nullopt);
    Prop<Text>(t, "ocrLanguage", [](PlistValue& d) { return ocrLanguage(d); },
               [](PlistValue& d, const Text& v) { setOcrLanguage(d, v); }, PlistValue::String("English"));
    // The value is a constant true. Setting it, to whatever value, serves to send one notice that
    // covers the properties registered below as depending on it.
    t.add("updateDestinationBindings", [yes](KeyValueObservable&) { return yes; },
          [](KeyValueObservable& o, const O&) { o.didChangeValueForKey("updateDestinationBindings"); });

    auto& deps = t.dependencies();
    for (const char* key :
         {"stuffHidden", "imageTypeUsed", "destinationImageCompressionType", "destinationTypeAbbreviation",
          "destinationFilePath", "localizedDestinationFilePath", "destinationFilePrefix", "destinationApplicationPath",
          "localizedDestinationApplicationPath", "destinationIcon", "mailApps", "mailApp", "destinationImageType",
          "destinationImageTypePanelLabel", "destinationTiffImageCompressionType", "hideOpenDirectoryCheckBox",
          "openDirectoryInFinderAfterSave", "destinationImageFileNumbering", "createMultiPageFiles",
          "createMultiPageFilesEnabled", "createBookMarks", "includeGraphics", "retainTextColors", "embedFonts",
          "imageTextLayering", "ocrStyle", "ocrLanguage"})
      deps.setKeysTriggeringChangeNotifications({"updateDestinationBindings"}, key);
    // The label follows the image type, so a new type has to announce the label as well, or the
    // rows shown for "TIF" and "PDF" would lag behind the choice.
    deps.setKeysTriggeringChangeNotifications({"destinationImageType"}, "destinationImageTypePanelLabel");
    // A change of layering also announces these options and their Enabled flags, so that both the
    // state and the availability of the check boxes are read again.
    for (const char* key : {"createBookMarks", "includeGraphics", "retainTextColors", "embedFonts",
                            "createBookMarksEnabled", "includeGraphicsEnabled", "retainTextColorsEnabled",
                            "embedFontsEnabled", "ocrLanguageEnabled"})
      deps.setKeysTriggeringChangeNotifications({"imageTextLayering"}, key);
    return t;
  }();
  return table;
}

std::shared_ptr<PlistValue> FreshDestination() {
  PlistValue config = PlistValue::Dictionary();
  config.set("ZQSDImageType", PlistValue::String("TIFF"));
  // A fresh destination keeps its compression as the label; reading takes
  // a label or a number, and writes store the number.
  config.set("ZQSDTIFFCompression", PlistValue::String("None"));
  config.set("ZQSDCompressionLevel", PlistValue::String("Medium"));
  auto destination = std::make_shared<PlistValue>(PlistValue::Dictionary());
  // `config` is moved here, so it has to be complete by now: a key set on it afterwards would not
  // reach the destination. The path "ZQSDImageConfigData.ZQSDImageType" then leads to "TIFF".
  destination->set("ZQSDImageConfigData", std::move(config));
  return destination;
}
}  // namespace

FileTypeChooser::FileTypeChooser() : FileTypeChooser(FreshDestination()) {}

// The dictionary is shared, not copied, so edits made here are seen by whoever else holds it. A
// null pointer is accepted and gives a chooser whose properties answer their fallbacks.
FileTypeChooser::FileTypeChooser(std::shared_ptr<PlistValue> destination)
    : KeyValueObservable(&FileTypeTable()), _destination(std::move(destination)) {}

// False means the nib did not load, and _fileTypeView then stays as it was. A nib that loads but
// leaves its view null still counts as success; attachToSavePanel is what reports the missing
// view.
bool FileTypeChooser::loadNib() {
  std::optional<ZQViewPtr> view = ZQLoadViewNib(kFileTypeChooserNib, *this);
  if (!view) {
    std::fprintf(stderr, "unable to load nib named:%s\n", kFileTypeChooserNib);
    return false;
  }
  _fileTypeView = *view;
  return true;
}

// A failure is only logged, with one line for each missing piece. The caller gets no result, and
// the panel's accessory is not touched.
void FileTypeChooser::attachToSavePanel(ZQSavePanel* panel) {
  if (_fileTypeView && panel) {
    panel->setAccessoryView(_fileTypeView);
    return;
  }
  if (!_fileTypeView) std::fprintf(stderr, "_fileTypeView not set\n");
  if (!panel) std::fprintf(stderr, "panel was nil\n");
}

// Unlike the destinationImageType property, which answers "TIFF" without a destination, this
// answers none then, and also when the stored value is absent or not a string.
OptText FileTypeChooser::imageType() const {
  if (!_destination) return std::nullopt;
  const PlistValue* v = ::valueForKeyPath(*_destination, "ZQSDImageConfigData.ZQSDImageType");
  return v && v->isString() ? OptText(v->string()) : std::nullopt;
}

std::vector<std::string> FileTypeChooser::allDestinationTiffImageCompressionTypeLabels() const {
  std::vector<std::string> labels = S::allLocalizedTiffCompressionLabels();
  const PlistValue* colours = _destination ? ::valueForKeyPath(*_destination, k_destination_img_colors_key) : nullptr;
  // Only a colours value that is the number 1 takes the LZW label out; any other value, or none,
  // leaves the full list. The entry is found by its localized text, so both lookups have to give
  // the same wording.
  if (colours && colours->isNumber() && colours->integer() == 1)
    if (OptText lzw = S::tiffCompressionLocalizedLabelForConstant(5))
      labels.erase(std::remove(labels.begin(), labels.end(), *lzw), labels.end());
  return labels;
}

std::string FileTypeChooser::destinationTiffImageCompressionType() const {
  // The label for constant 1 is the answer without a destination, and the plain word "None" if
  // that label cannot be found.
  if (!_destination) return S::tiffCompressionLocalizedLabelForConstant(1).value_or("None");
  return ::destinationTiffImageCompressionType(*_destination);
}

// A missing label is passed on as empty text. The `::` is needed because this method hides the
// free function of the same name. The notice goes out with or without a destination.
void FileTypeChooser::setDestinationTiffImageCompressionType(const OptText& label) {
  if (_destination)
    ::setDestinationTiffImageCompressionType(*_destination, label ? label : OptText(std::string()));
  didChangeValueForKey("destinationTiffImageCompressionType");
}

std::optional<PlistValue> FileTypeChooser::value(const std::string& key) {
  // Table properties come first, so they answer their fallbacks even without a destination; other
  // keys need the dictionary.
  if (FileTypeTable().has(key)) return valueForKey(key);
  if (!_destination) return std::nullopt;
  // A lookup that throws a PlatformException reads the same as a key that is not there. What is
  // returned is a copy, so changing it does not change the destination.
  try {
    const PlistValue* v = ::valueForKeyPath(*_destination, key);
    return v ? std::optional<PlistValue>(*v) : std::nullopt;
  } catch (const vxplat::PlatformException&) {
    return std::nullopt;
  }
}

void FileTypeChooser::setValue(const std::optional<PlistValue>& value, const std::string& key) {
  // Table setters see to their own notices, hence the early return. The type key goes past the
  // table because the destinationType setter calls this method with it, and the write has to end
  // in the dictionary instead of coming round again.
  if (FileTypeTable().has(key) && key != k_destination_type_key) {
    setValueForKey(value, key);
    return;
  }
  // No value means no change: the key is not removed and no notice is sent.
  if (!_destination || !value) return;
  try {
    ::setValueForKeyPath(*_destination, *value, key);
  } catch (const vxplat::PlatformException& e) {
    // A failed write is logged and returns before the notice, so observers do not hear of a change
    // that did not happen.
    std::fprintf(stderr, "FileTypeChooser: %s\n", e.what());
    return;
  }
  // The notice carries the whole path: after a write to
  // "ZQSDImageConfigData.ZQSDCompressionLevel", that is the key announced, not its last part.
  didChangeValueForKey(key);
}
