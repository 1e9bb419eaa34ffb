#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/destination/ZQDestinationBindings.h"
#include "framework/profile/ChooserWindow.h"

// The rows of the file-type controls over `target` (a destination chooser
// or a file-type chooser): the format, and the compression of a TIFF file
// or the one-file-for-all-pages switch of a PDF file; the keys whose notice
// asks their rules again.
std::vector<ZQSettingRow> ZQFileTypeSettingRows(vxplat::KeyValueObservable& target);
const std::vector<std::string>& ZQFileTypeRefreshKeys();

// The file-type controls of a save panel ("ImageFileTypeChooser") over one
// destination it holds: a fresh one ("TIFF", compression "None", level
// "Medium") or one shared with the caller. It never saves.
class FileTypeChooser : public vxplat::KeyValueObservable, public ZQNibOwner {
 public:
  FileTypeChooser();
  explicit FileTypeChooser(std::shared_ptr<PlistValue> destination);

  // Builds the view; false when its nib does not load (logged).
  bool loadNib();
  void attachToSavePanel(ZQSavePanel* panel);
  ZQViewPtr fileTypeView() const { return _fileTypeView; }
  const std::shared_ptr<PlistValue>& destination() const { return _destination; }
  OptText imageType() const;
  std::vector<std::string> allDestinationTiffImageCompressionTypeLabels() const;
  std::string destinationTiffImageCompressionType() const;
  void setDestinationTiffImageCompressionType(const OptText& label);
  void setUpdateDestinationBindings(bool) { didChangeValueForKey("updateDestinationBindings"); }
  // Any key: the chooser's property, else the destination's dotted key path.
  std::optional<PlistValue> value(const std::string& key);
  void setValue(const std::optional<PlistValue>& value, const std::string& key);

  vxplat::KeyValueObservable& bindingTarget() override { return *this; }
  void performAction(const std::string&) override {}

 private:
  ZQViewPtr _fileTypeView;
  std::shared_ptr<PlistValue> _destination;
};
