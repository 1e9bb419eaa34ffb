/*
 * Turns device capability and parameter records into readable log text, one LogStruct overload per
 * record type. Each overload opens a Dump, leaves at once if the log gives no stream, points the
 * Dump at the record's bytes and then prints fields by byte offset through the Dump's helpers. The
 * offsets in the calls are the record layout, so they have to match the device's records, while
 * the order of the calls is just the order of the printed lines. The text is handed back to the
 * log when the Dump goes out of scope, which makes every return path finish the dump.
 */
#include "device/kesta/CapabilityDumps.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "device/log/DeviceLog.h"

namespace vxkesta {
namespace {

// One flag and the text printed when it is set. The text carries its own separator, because the
// printing loop adds none.
struct Bit {
  DWORD bit;
  const char* text;
};
// One value of an enumerated field. Unlike a Bit it is compared for equality, so at most one name
// is printed.
struct Name {
  DWORD value;
  const char* text;
};

// The separators belong to the entries after the first, so a value lacking bit 1 starts with a
// bar: 6 prints "| GREYSCALE | BW".
const std::initializer_list<Bit> kScanModes = {
    {1, "COLOR "}, {2, "| GREYSCALE "}, {4, "| BW"}, {8, "| COLOR_S3L"}, {16, "| COLOR_S3L_RAW"}};
// Feeder records use this shorter list. Higher mode bits are dropped without a trace: 9 prints
// just "COLOR ".
const std::initializer_list<Bit> kFeederScanModes = {{1, "COLOR "}, {2, "| GREYSCALE "}, {4, "| BW"}};
// Table order is print order, not numeric order: 4 stands before 2 and 1024 before 512, so a value
// of 6 prints "| QUALITY | PIXEL COORDINATES". Sorting the entries would change the log text.
const std::initializer_list<Bit> kScanOptions = {
    {1, "PREVIEW "},
    {4, "| QUALITY "},
    {2, "| PIXEL COORDINATES"},
    {8, "| BW_DITHER"},
    {16, "| IR"},
    {32, "| DEWARP"},
    {128, "| T_HW_ROTATE_90 (HW does rotation 90 degrees CW)"},
    {256, "| T_HW_ROTATE_270 (HW does rotation 270 degrees CW)"},
    {1024, "| T_HW_ROTATE_AUTO (HW does upright rotation automatically)"},
    {512, "| T_BW_THRESHOLD"}};
// Green comes first although its bit is 2, so a value of 3 prints "GREEN | RED ".
const std::initializer_list<Bit> kGreyChannels = {{2, "GREEN "},       {1, "| RED "},      {4, "| BLUE "},
                                                  {8, "| NTSC Grey "}, {16, "| Grey CCD "}, {32, "| Grey CCD Emulation"}};
const std::initializer_list<Bit> kDuplexToggle = {{1, "T_STATE_CHANGEABLE "}, {2, "| T_SW_CONTROL"}};
const std::initializer_list<Name> kFeederType = {{0, "Platen/Flatbed"}, {1, "Scroll Fed"}};
const std::initializer_list<Name> kScanMethod = {{0, "Flatbed"}, {1, "ADF"}, {2, "XPA Positive"}, {3, "XPA Negative"}};

// Two wordings for the same feeder option bit, 512. The caller of FeederOptionsLine picks the one
// that suits its record.
constexpr const char* kBlackIntray = "| T_ADF_BLACK_BACKGROUND (Switch to black background in HW)";
constexpr const char* kBlackADF2 = "| T_ADF_BLACK_BACKGROUND (use black background for ADF scan)";

// One dump in progress: the entry stream and the record's bytes.
class Dump {
 public:
  // A null log or a refused stream both leave m_s null, which is the state the bool conversion
  // reports. The dump flag is added to whatever level the caller asks for.
  Dump(CLog* log, DWORD level) : m_log(log) {
    m_s = log ? log->GetOutputStream(level | LOG_DETAIL_DUMP) : nullptr;
  }
  // Finishes the entry: the optional blank line, a terminating NUL, then the release. Nothing is
  // released when no stream was obtained. A copy of a Dump would release the same stream twice, so
  // the helpers below take it by reference.
  ~Dump() {
    if (!m_s) return;
    if (m_blank) *m_s << "\n";
    *m_s << '\0';
    m_log->ReleaseOutputStream(m_s, 0);
  }
  // To be tested before any printing helper is called, since they dereference the stream
  // unchecked.
  explicit operator bool() const { return m_s != nullptr; }
  // Keeps the pointer without copying, so the bytes must stay valid for as long as fields are
  // read. The destructor does not read them.
  void Use(const uint8_t* b) { m_b = b; }
  // Takes effect in the destructor, so it may be called at any point of the dump.
  void BlankLineAtEnd() { m_blank = true; }
  std::stringstream& S() { return *m_s; }

  // The three readers take byte offsets from the start of the record and check no bounds. An
  // offset plus the width of its field must stay within the record given to Use.
  uint8_t U8(size_t o) const { return m_b[o]; }
  WORD U16(size_t o) const { return tavro_get_u16(m_b, o); }
  DWORD U32(size_t o) const { return tavro_get_u32(m_b, o); }

  void Header(const char* text) { *m_s << text << "\n"; }
  // The cast matters: a uint8_t sent to a stream is written as a character, so 8 would come out as
  // a backspace instead of the digit.
  void Num8(const char* label, size_t o) { *m_s << label << static_cast<unsigned>(U8(o)) << "\n"; }
  void Num16(const char* label, size_t o) { *m_s << label << U16(o) << "\n"; }
  void Num32(const char* label, size_t o) { *m_s << label << U32(o) << "\n"; }
  // For optional fields where zero means there is nothing to report; the whole line is then left
  // out.
  void Num32If(const char* label, size_t o) {
    if (U32(o)) Num32(label, o);
  }
  // Any nonzero value counts as TRUE, so the field need not hold exactly 1.
  void Flag(const char* label, DWORD v) { *m_s << label << (v ? "TRUE" : "FALSE") << "\n"; }
  void Flag8(const char* label, size_t o) { Flag(label, U8(o)); }
  // Prints a fixed-width text field, stopping at the first NUL or after width bytes. A field
  // filled to its last byte therefore needs no terminator and the reading does not run into the
  // next field.
  void Text(const char* label, size_t o, size_t width) {
    *m_s << label;
    for (size_t i = 0; i < width && m_b[o + i]; ++i) *m_s << static_cast<char>(m_b[o + i]);
    *m_s << "\n";
  }
  // Prints the texts of the set bits in list order, without a label or line end, so a caller can
  // append more to the same line. Bits that have no entry in the list are not shown.
  void Bits(DWORD v, std::initializer_list<Bit> bits) {
    for (const Bit& b : bits)
      if (v & b.bit) *m_s << b.text;
  }
  void FlagSet(const char* label, DWORD v, std::initializer_list<Bit> bits) {
    *m_s << label;
    Bits(v, bits);
    *m_s << "\n";
  }
  // The name of `v`, else `fallback` and the number ("unknown type: 0x" in hexadecimal).
  void Enum(DWORD v, std::initializer_list<Name> names, const char* fallback, bool hex) {
    for (const Name& n : names)
      if (n.value == v) {
        *m_s << n.text;
        // Leaving here keeps the fallback text from following a name that was found.
        return;
      }
    *m_s << fallback;
    // The base setting sticks to the stream, so decimal is restored at once; otherwise later
    // numbers of the dump would come out in hexadecimal. A value of 18 prints as 12 after the "0x"
    // of the fallback.
    if (hex) *m_s << std::hex << v << std::dec;
    else *m_s << v;
  }
  void EnumLine(const char* label, DWORD v, std::initializer_list<Name> names, const char* fallback, bool hex) {
    *m_s << label;
    Enum(v, names, fallback, hex);
    *m_s << "\n";
  }
  // Prints a list of up to eight one-byte depths that ends early at a zero: the bytes 8, 16, 0
  // print "8, 16, ". The cast keeps them from being written as characters.
  void Depths(const char* label, size_t o) {
    *m_s << label;
    for (size_t i = 0; i < 8 && m_b[o + i]; ++i) *m_s << static_cast<unsigned>(m_b[o + i]) << ", ";
    *m_s << "\n";
  }
  void Modes(size_t o, bool feeder) {
    FlagSet("Scan Modes Supported = ", U32(o), feeder ? kFeederScanModes : kScanModes);
  }
  void Options(size_t o) { FlagSet("Scan Options Supported = ", U32(o), kScanOptions); }
  void Grey(size_t o) { FlagSet("Grey Channels Supported = ", U16(o), kGreyChannels); }
  // Prints a block shared by several records: four 16-bit resolutions in a row from res, then four
  // 32-bit extents in a row from size. The two offsets are separate because some records have
  // other fields between the blocks. With 18 and 28 the resolutions are read at 18, 20, 22 and 24
  // and the extents at 28, 32, 36 and 40.
  void Geometry(size_t res, size_t size) {
    Num16("OpticalResolution = ", res);
    Num16("Maximum X Resolution = ", res + 2);
    Num16("Maximum Y Resolution = ", res + 4);
    Num16("Minimum Resolution = ", res + 6);
    Num32("Maximum Width = ", size);
    Num32("Minimum Width = ", size + 4);
    Num32("Maximum Height = ", size + 8);
    Num32("Minimum Height = ", size + 12);
  }
  // The first two fields are 32 bits wide and the last is 16, so the three offsets cannot be
  // derived from one another by a single step.
  void Gamma(size_t entries, size_t max, size_t bytes) {
    Num32("Gamma Entries Per Channel = ", entries);
    Num32("Gamma Maximum Entry Value = ", max);
    Num16("Gamma Bytes Per Entry = ", bytes);
  }
  // The resolution is printed when the grey channel word has bit 16, the "Grey CCD" entry of
  // kGreyChannels. The second argument must be the same offset the caller gives to Grey.
  void GreyCCD(size_t o, size_t greyWord) {
    if (U16(greyWord) & 16) Num16("Maximum optical Grey CCD resolution = ", o);
  }
  void ColourLists(size_t colour, size_t grey) {
    Depths("Supported Color Bits per pixel = ", colour);
    Depths("Supported Grey Bits per pixel = ", grey);
  }
  // The option list is built on each call because the text of bit 512 differs between records. As
  // an array it cannot be passed to Bits, which takes an initializer_list, hence the loop of its
  // own.
  void FeederOptionsLine(const char* label, size_t o, const char* black) {
    const Bit bits[11] = {{1, "DUPLEX "},
                          {2, "| SINGLEPAGE_FLOW "},
                          {4, "| MULTIPAGE_FLOW"},
                          {8, "| FAST_DUPLEX_MODE"},
                          {16, "| FLIP_DUPLEX_PAGE_DATA"},
                          {32, "| FLIP_DUPLEX_PAGE_DATA_SHORTSIDE"},
                          {64, "| T_ADF_DPD_LENGTH (Double Pick Detect for Length)"},
                          {128, "| T_ADF_DPD_THICKNESS (Double Pick Detect for Thickness"},
                          {256, "| T_ADF_LONGPAGE_MODE"},
                          {512, black},
                          {1024, "| T_ADF_DUPLEX_TABLET_LAYOUT (duplex pages are bound top/bottom)"}};
    *m_s << label;
    const DWORD v = U32(o);
    for (const Bit& b : bits)
      if (v & b.bit) *m_s << b.text;
    *m_s << "\n";
  }
  void Magnification(size_t o) {
    *m_s << "X Magnification % = ";
    // The field holds hundredths of a percent, and zero means no magnification: 10000 prints 100
    // and 6667 prints 66.67.
    DWORD m = U32(o);
    if (m == 0) *m_s << "none";
    else *m_s << static_cast<double>(m) / 100.0;
    *m_s << "\n";
  }

 private:
  // Needed again at the end, since the stream goes back to the log that gave it.
  CLog* m_log;
  // Null for the whole life of the object when nothing is to be logged.
  std::stringstream* m_s = nullptr;
  // Not owned. Null until Use is called, so that call has to come before the first field is read.
  const uint8_t* m_b = nullptr;
  bool m_blank = false;
};

// Four 32-bit extents in a row, in the same order as the size block of Geometry.
void DuplexLimits(Dump& d, size_t o) {
  d.Num32("Maximum Width Duplex = ", o);
  d.Num32("Minimum Width Duplex = ", o + 4);
  d.Num32("Maximum Height Duplex = ", o + 8);
  d.Num32("Minimum Height Duplex = ", o + 12);
}

// The two long page heights are printed when bit 256 is set in the 32-bit option field, the bit
// that FeederOptionsLine prints as T_ADF_LONGPAGE_MODE. The options argument must be the offset
// also given to that helper.
void LongPage(Dump& d, size_t options, size_t o) {
  if (!(d.U32(options) & 256)) return;
  d.Num32("Long Page Maximum Height = ", o);
  d.Num32("Duplex Long Page Maximum Height = ", o + 4);
}

// The first 20 bytes, which the ADF records from ADF_CAPABILITIES to ADF4_CAPABILITIES have in
// common: a presence byte, 17 bytes of model text at 1 to 17, and the type word at 18. Their own
// fields start at 20.
void FeederHead(Dump& d) {
  d.Flag8("Has ADF = ", 0);
  d.Text("Model Number = ", 1, 17);
  d.EnumLine("ADF Type = ", d.U16(18), kFeederType, "unknown type: 0x", true);
}

}  // namespace

// The opening steps here are the pattern for the other overloads. The record is not touched until
// the stream is known to exist, so the pointer is not followed when logging is off; when logging
// is on it must be valid.
void LogStruct(CLog* log, const BUFFER_INFO* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << BUFFER_INFO >>> ");
  d.Num32("Bytes Per Line = ", 8);
  d.Num32("Pixel Width = ", 0);
  d.Num32("Pixel Height = ", 4);
}

void LogStruct(CLog* log, const SPF_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << SPF_CAPABILITIES >>> ");
  d.Num32("SPF size = ", 0);
  d.Flag8("Encrypted = ", 4);
}

// The two event masks are laid out differently: application events get a line each, driver events
// share one line.
void LogStruct(CLog* log, const EVENT_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << EVENT_CAPABILITIES >>> ");
  auto& s = d.S();
  s << "Application Events supported = ";
  const DWORD app = d.U32(0);
  bool any = false;
  // The comma operator puts both the output and the note in any under the one condition. Each text
  // ends its own line, so a mask of 129 gives two lines.
  if (app & 1) s << "T_EVENT_SW_CANCEL\n", any = true;
  if (app & 128) s << "T_EVENT_SW_PAUSE\n", any = true;
  // With neither event set, the label's line has not been ended yet.
  if (!any) s << "\n";
  d.FlagSet("Driver Events Supported = ", d.U32(4),
            {{2, "T_EVENT_PERCENT_COMPLETE"},
             {4, " | T_EVENT_SCAN"},
             {8, " | T_EVENT_SCAN_S3L"},
             {16, " | T_EVENT_SCAN_IR"},
             {32, " | T_EVENT_CALIBRATION"},
             {64, " | T_EVENT_LAMP_WARMUP"}});
}

void LogStruct(CLog* log, const SCANNER_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" <<< SCANNER CAPABILITIES >>> ");
  d.Text("ModelNumber = ", 0, 16);
  d.Num16("Lamp Warmup Time = ", 16);
  d.Geometry(18, 28);
  d.EnumLine("Pixel Order = ", d.U16(44),
             {{1, "RGB"}, {2, "BGR"}, {3, "RGBABC"}, {4, "BGRABC"}, {5, "RGB_CYBORG"}, {6, "BGR_CYBORG"}},
             "Unknown Type: ", false);
  // A two-way choice: every value other than 1 is shown as PLANAR.
  d.S() << "Pixel Packing = " << (d.U16(46) == 1 ? "PACKED" : "PLANAR") << "\n";
  d.Modes(48, false);
  d.Options(52);
  d.Grey(56);
  // Here zero alone selects Flatbed; every other value is shown as Scroll.
  d.S() << "Scanner Paper Path = " << (d.U16(58) == 0 ? "Flatbed" : "Scroll") << "\n";
  d.Num16("Gamma Table Size (obsolete)= ", 60);
  d.ColourLists(62, 70);
  d.Gamma(80, 84, 88);
  // 56 is the grey channel word printed above; it decides whether the resolution at 90 is shown.
  d.GreyCCD(90, 56);
  d.Num32If("Max flatbed HW rotation bytes = ", 92);
}

// This record splits the size limits into sensor, duplex and input tray blocks of 16 bytes each,
// at 24, 40 and 56. The sensor and tray blocks have labels of their own, so Geometry is not used
// for them.
void LogStruct(CLog* log, const ADF_INTRAY_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << ADF_INTRAY_CAPABILITIES >>> ");
  d.Flag8("ADF can detect end of page = ", 0);
  d.Flag8("ADF can feed and detect page length = ", 1);
  d.Flag8("ADF has Hardware Duplex toggle = ", 2);
  d.Flag8("ADF reverses page order = ", 6);
  // The toggle type is shown when byte 2 reports a hardware toggle.
  if (d.U8(2)) d.FlagSet("ADF Hardware Duplex toggle type: ", d.U16(4), kDuplexToggle);
  d.FeederOptionsLine("ADF Options Supported = ", 8, kBlackIntray);
  d.EnumLine("Default ADF hardware processing for orientation = ", d.U16(12),
             {{0, "NONE"},
              {1, "Horizontal flip (mirror)"},
              {2, "Horizontal and Vertical flip"},
              {3, "Match frontside orientation (using T_HW_ROTATE_AUTO)"}},
             "invalid value ", false);
  d.Flag("Has Duplex Sensor = ", d.U16(14));
  d.Num16("OpticalResolution = ", 16);
  d.Num16("Maximum X Resolution = ", 18);
  d.Num16("Maximum Y Resolution = ", 20);
  d.Num16("Minimum Resolution = ", 22);
  d.Num32("Maximum Width Sensor = ", 24);
  d.Num32("Minimum Width Sensor = ", 28);
  d.Num32("Maximum Height Sensor = ", 32);
  d.Num32("Minimum Height Sensor = ", 36);
  DuplexLimits(d, 40);
  d.Num32("Maximum Width Input Tray = ", 56);
  d.Num32("Minimum Width Input Tray = ", 60);
  d.Num32("Maximum Height Input Tray = ", 64);
  d.Num32("Minimum Height Input Tray = ", 68);
  // The long page heights lie at the far end of the record, behind the orientation fields, but are
  // printed with the other heights.
  LongPage(d, 8, 120);
  d.Modes(72, true);
  d.Options(76);
  d.Grey(80);
  d.ColourLists(82, 90);
  d.Gamma(100, 104, 108);
  d.GreyCCD(110, 80);
  d.Num16("Max Feeder Capacity = ", 112);
  d.Num16("Rotation = ", 114);
  auto& s = d.S();
  s << "Intray Orientation relative to sensor = ";
  // The offset at 118 is read for the custom case. An unlisted value leaves the label with nothing
  // after it, and the line is still ended below.
  switch (d.U16(116)) {
    case 0: s << "Center"; break;
    case 1: s << "Left"; break;
    case 2: s << "Right"; break;
    case 3: s << "Custom.  Offset (300dpi) = " << d.U16(118); break;
    default: break;
  }
  s << "\n";
}

void LogStruct(CLog* log, const XPA_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << XPA CAPABILITIES >>> ");
  d.Flag8("Has XPA = ", 0);
  d.Text("Model Number = ", 1, 17);
  d.Num16("Lamp Warmup Time = ", 18);
  d.Geometry(20, 28);
  // Printed next to the geometry although it is stored near the end of the record.
  d.Num16("Rotation = ", 82);
  d.Modes(44, false);
  d.Options(48);
  d.Grey(52);
  d.Num16("Gamma Table Size (obsolete) = ", 54);
  d.ColourLists(56, 64);
  d.Gamma(72, 76, 80);
  d.GreyCCD(84, 52);
}

void LogStruct(CLog* log, const XPA3_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << XPA3_CAPABILITIES >>> ");
  d.Flag8("Has XPA = ", 0);
  d.Text("Model Number = ", 1, 17);
  d.Num16("Lamp Warmup Time = ", 18);
  d.Flag8("Hardware Template Detect = ", 20);
  d.Num16("Number of supported templates = ", 22);
  // Left out when zero, so the absence of this line means the field holds 0.
  d.Num32If("Max XPA HW rotation bytes = ", 24);
}

void LogStruct(CLog* log, const TEMPLATE_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << TEMPLATE CAPABILITIES >>> ");
  // The type is printed first although it lies last among the fields read here.
  d.EnumLine("Template Type = ", d.U16(24),
             {{0, "None (full bed TMA)"},
              {1, "TEMPLATE_MOUNTED (slide array)"},
              {2, "TEMPLATE_STRIP (negative strips)"},
              {3, "TEMPLATE_LARGE_FORMAT (large format slides/negatives)"},
              {4, "TEMPLATE_LID_MOUNTED (lid mounted slide array)"},
              {5, "TEMPLATE_LID_STRIP (lid mounted negative array)"}},
             "Unknown value ", false);
  auto& s = d.S();
  s << "byDefaultMediaType = ";
  // The values 2 and 3 agree with the positive and negative scan methods in kScanMethod.
  switch (d.U8(0)) {
    case 2: s << "Positive (slides)"; break;
    case 3: s << "Negatives"; break;
    default: s << "unknown (not specified)"; break;
  }
  s << "\n";
  d.Num32("Maximum Width = ", 4);
  d.Num32("Minimum Width = ", 8);
  d.Num32("Maximum Height = ", 12);
  d.Num32("Minimum Height = ", 16);
  d.Num16("Rotation = ", 20);
  d.Flag8("Mirror = ", 22);
}

void LogStruct(CLog* log, const MEDIA_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << MEDIA CAPABILITIES >>> ");
  d.Num16("OpticalResolution = ", 0);
  d.Num16("Maximum X Resolution = ", 2);
  d.Num16("Maximum Y Resolution = ", 4);
  d.Num16("Minimum Resolution = ", 6);
  // Printed without looking at the grey channel word, unlike the records that go through GreyCCD.
  d.Num16("Maximum optical Grey CCD resolution = ", 8);
  d.Modes(12, false);
  d.Options(16);
  d.Grey(20);
  d.ColourLists(22, 30);
  d.Gamma(40, 44, 48);
}

// The record holds two parallel arrays of sixteen slots: location bytes from 2 to 17 and feature
// words from 18 on. Sensor 3 has its location at 5 and its features at 24.
void LogStruct(CLog* log, const SENSOR_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << SENSOR_CAPABILITIES >>> ");
  const WORD count = d.U16(0);
  d.Num16("Sensor Count = ", 0);
  auto& s = d.S();
  // The count comes from the device and is printed as received, but the loop is held to the slots
  // the record has. A count of 20 is logged as 20 and followed by sixteen sensors; without the
  // limit, location reads would run into the feature words.
  const int n = std::min<int>(count, 16);  // sixteen sensor slots
  for (int i = 0; i < n; ++i) {
    s << "Sensor[" << i << "] Location = ";
    d.Enum(d.U8(2 + i), {{0, "Flatbed"}, {1, "ADF"}, {2, "XPA"}}, "unknown sensor ", false);
    s << "\n";
    // The label is a temporary string, which lives until the end of the full statement and so
    // outlasts the call that uses it.
    d.FlagSet(("Sensor[" + std::to_string(i) + "] Features = ").c_str(), d.U16(18 + 2 * i),
              {{1, "Lamp Timer | "}, {2, "Lamp Instant Warmup | "}, {4, "RGB Matrix | "}});
  }
}

void LogStruct(CLog* log, const COMPRESSION_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << COMPRESSION_CAPABILITIES >>> ");
  d.FlagSet("Types of Compression = ", d.U32(0),
            {{1, "T_COMPRESS_NONE"}, {2, " | T_COMPRESS_YCC"}, {4, " | T_COMPRESS_JPEG"}});
  // The default is a single type, so it is matched by value: 6 would print the fallback and the
  // number, while the mask above lists each type it contains.
  d.EnumLine("Default Compression Type = ", d.U32(4),
             {{1, "T_COMPRESS_NONE"}, {2, "T_COMPRESS_YCC"}, {4, "T_COMPRESS_JPEG"}}, "<unknown type> ", false);
  d.FlagSet("Compression Longevity = ", d.U32(8), {{1, "T_COMPRESS_WIRE_ONLY"}, {2, " | T_COMPRESS_PASS_THRU"}});
  d.Num32("JPEG Minimum Level = ", 12);
  d.Num32("JPEG Maximum Level = ", 16);
  d.FlagSet("Compression Options = ", d.U32(20),
            {{1, "T_COMPRESS_OPT_JPEG_LEVEL"}, {2, " | T_COMPRESS_OPT_JPEG_PROGRESSIVE"}});
  auto& s = d.S();
  s << "Maximum Hardware Compression Resolution = ";
  // Zero is shown as a word, so it cannot be mistaken for a resolution.
  if (d.U16(24) == 0) s << "None";
  else s << d.U16(24);
  s << "\n";
  const char* labels[3] = {"Compression methods not supported for Color Scan = ",
                           "Compression methods not supported for Greyscale scan = ",
                           "Compression methods not supported for B/W scan = "};
  // Three masks follow each other at 28, 32 and 36, in the order of the labels: colour, greyscale,
  // black and white. An empty mask is written as "none" and means no method is ruled out for that
  // mode.
  for (int i = 0; i < 3; ++i) {
    const DWORD v = d.U32(28 + 4 * i);
    if (v == 0) s << labels[i] << "none\n";
    else d.FlagSet(labels[i], v, {{2, "T_COMPRESS_YCC"}, {4, " | T_COMPRESS_JPEG"}});
  }
}

void LogStruct(CLog* log, const COLORDROPOUT_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << COLORDROPOUT_CAPABILITIES >>> ");
  d.Flag8("Has color dropout = ", 0);
  auto& s = d.S();
  s << "Max dropout colors supported = ";
  // 65535, the largest value of the 16-bit field, stands for no limit and is not a count.
  if (d.U16(2) == 65535) s << "No limit";
  else s << d.U16(2);
  s << "\n";
  d.Num16("Max dropout level = ", 4);
  d.Num16("Recommended dropout level = ", 6);
  d.Num32("LUT entries per channel = ", 8);
  d.Num32("LUT max entry value = ", 12);
  d.Num32("LUT bytes per entry = ", 16);
  const WORD algorithm = d.U16(20);
  s << "Color Dropout Algorithm = " << algorithm;
  d.Enum(algorithm, {{0, "T_DROPOUT_CORRECTED"}, {1, "T_DROPOUT_RAW_MONO"}, {2, "T_DROPOUT_TRUECOLOR"}}, "", false);
  s << "\n";
}

void LogStruct(CLog* log, const IMPRINTER_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << IMPRINTER_CAPABILITIES >>> ");
  d.Flag8("Has cleaning mode = ", 0);
  d.Flag8("Has ink indicator = ", 1);
  d.Flag8("Can Detect Ink Cartridge = ", 2);
  d.Flag8("Can Print Vertical Characters = ", 3);
  d.Num32("Bitmap string max size = ", 4);
  d.Num16("Max printhead width = ", 8);
  d.Num16("Print resolution = ", 10);
  d.Num16("Max page count digits = ", 12);
  d.Num16("Min page count digits = ", 14);
  d.Num16("String orientation options = ", 16);
  d.Num16("Default string orientation = ", 18);
  d.Num16("Default page count digits = ", 20);
  d.Num16("Default print Y offset = ", 22);
}

void LogStruct(CLog* log, const IMPRINTER_PARAMETERS* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << IMPRINTER_PARAMETERS >>> ");
  d.Num16("Y Offset = ", 0);
  d.Num16("Print string orientation = ", 2);
  d.Num32("Page count start = ", 4);
  // Read as a signed number, past the Dump's unsigned helpers: a direction of -1 prints as -1,
  // where Num16 would show 65535.
  d.S() << "Page count direction = " << tavro_get_s16(r->bytes, 8) << "\n";
  d.Num16("Page count digits = ", 10);
  // These two switches are full 32-bit fields, so they go through U32; Flag8 would look at just
  // one of the four bytes.
  d.Flag("Page count Bold print = ", d.U32(12));
  d.Flag("Print Vertical (upright) characters = ", d.U32(16));
}

void LogStruct(CLog* log, const CONTROL_PANEL_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << CONTROL_PANEL_CAPABILITIES >>> ");
  d.Flag8("Has Control Panel = ", 0);
  d.Num32("Current Code Page = ", 12);
  d.Num32("Destination List Entries = ", 144);
  d.Num16("Max Destination List Entry Length = ", 148);
  auto& s = d.S();
  s << "Supported Values = \n";
  const DWORD values = d.U32(4);
  const Bit names[] = {{1, "\tT_CONTROL_PANEL_VALUE_COPY_TYPE"},
                       {2, "\tT_CONTROL_PANEL_VALUE_COPY_COUNT"},
                       {4, "\tT_CONTROL_PANEL_VALUE_SCANTO_INDEX"},
                       {8, "\tT_CONTROL_PANEL_VALUE_DESTINATION_COUNT"},
                       {16, "\tT_CONTROL_PANEL_VALUE_DESTINATION_INTERNAL_ID"},
                       {32, "\tT_CONTROL_PANEL_VALUE_COPY_COUNT_MAX"}};
  // Each set bit gets its own indented line, so the loop is written out here instead of using
  // FlagSet, which keeps all texts on one line.
  for (const Bit& b : names)
    if (values & b.bit) s << b.text << "\n";
  s << "Supported Strings = \n";
  // The length at 16 is printed when the string mask at 8 has bit 1.
  if (d.U32(8) & 1) d.Num16("   T_CONTROL_PANEL_STRING_LCD1: Max Length = ", 16);
  s << "Supported Code Pages = ";
  // All sixteen 32-bit slots from 80 to 143 are printed, zeros included; the next field, at 144,
  // is the destination list count.
  for (int i = 0; i < 16; ++i) s << d.U32(80 + 4 * i) << ", ";
  s << "\n";
}

void LogStruct(CLog* log, const STRINGTABLE_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << STRINGTABLE_CAPABILITIES >>> ");
  d.Flag8("Has String Table = ", 0);
  d.Num16("String Table Size (in bytes) = ", 2);
  d.Num16("Max Strings supported = ", 4);
}

void LogStruct(CLog* log, const SCANNER_PARAMETERS* p, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  // This record is a structure, not raw bytes, so it is first written into a local buffer that the
  // offset helpers can read. The buffer is destroyed before d, which is harmless because the
  // Dump's destructor uses just the stream and the log.
  uint8_t bytes[TAVRO_SCANNER_PARAMETERS_SIZE];
  p->ToBytes(bytes);
  d.Use(bytes);
  d.Header(" << SCANNER PARAMETERS >>> ");
  d.Num32("PixelLeft = ", TAVRO_SP_PIXEL_LEFT);
  d.Num32("PixelTop = ", TAVRO_SP_PIXEL_TOP);
  d.Num32("PixelWidth = ", TAVRO_SP_PIXEL_WIDTH);
  d.Num32("PixelLength = ", TAVRO_SP_PIXEL_LENGTH);
  // A request names one mode, so this is matched by value and not as a mask: 3 prints "unknown
  // type: 0x3".
  d.EnumLine("Scan Mode = ", d.U32(TAVRO_SP_SCAN_MODE),
             {{1, "COLOR"}, {2, "GREYSCALE"}, {4, "BW"}, {8, "COLOR_S3L"}, {16, "COLOR_S3L_RAW"}},
             "unknown type: 0x", true);
  auto& s = d.S();
  const DWORD options = d.U32(TAVRO_SP_SCAN_OPTIONS);
  s << "Scan Options = ";
  // Bits is used without FlagSet because the line is not finished: the threshold option follows
  // with a value from another field.
  d.Bits(options, {{1, "PREVIEW "},
                   {2, "| Pixel Coordinates"},
                   {4, "| QUALITY "},
                   {8, "| BW_DITHER"},
                   {16, "| IR"},
                   {32, "| DEWARP"},
                   {128, "| T_HW_ROTATE_90 (HW does rotation 90 degrees CW)"},
                   {256, "| T_HW_ROTATE_270 (HW does rotation 270 degrees CW)"},
                   {1024, "| T_HW_ROTATE_AUTO (rotate upright automatically)"}});
  // Bit 512 is missing from the list above because its text includes the threshold, which is shown
  // when the option is set.
  if (options & 512) s << "| T_BW_THRESHOLD (dwBWThreshold value set to " << d.U32(TAVRO_SP_BW_THRESHOLD) << ")";
  s << "\n";
  d.Num8("Bits Per Channel = ", TAVRO_SP_BITS_PER_CHANNEL);
  d.Num16("X Resolution = ", TAVRO_SP_RES_X);
  d.Num16("Y Resolution = ", TAVRO_SP_RES_Y);
  d.EnumLine("Grey Channel = ", d.U16(TAVRO_SP_GREY_CHANNEL),
             {{1, "RED "}, {2, "GREEN"}, {4, "BLUE "}, {8, "NTSC "}, {16, "Grey CCD "}, {32, "Grey CCD Emulation"}},
             "unknown type: 0x", true);
  d.EnumLine("Scan Method = ", d.U16(TAVRO_SP_SCAN_METHOD), kScanMethod, "unknown type: 0x", true);
  // The label is empty because the names already say that they describe the feed edge.
  d.EnumLine("", d.U32(TAVRO_SP_FEED_EDGE),
             {{0, "Top Edge Feed (default)"}, {1, "Left Edge Feed"}, {2, "Bottom Edge Feed"}, {3, "Right Edge Feed"}},
             "unknown type: 0x", true);
}

void LogStruct(CLog* log, const ADF_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << ADF CAPABILITIES >>> ");
  FeederHead(d);
  d.Geometry(20, 28);
  d.Modes(44, true);
  d.Options(48);
  d.Grey(52);
  d.Num16("Gamma Table Size (obsolete) = ", 54);
  d.ColourLists(56, 64);
  d.Gamma(72, 76, 80);
  d.GreyCCD(82, 52);
}

void LogStruct(CLog* log, const ADF2_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << ADF2_CAPABILITIES >>> ");
  FeederHead(d);
  d.Flag8("ADF can detect end of page = ", 20);
  d.Flag8("ADF can feed and detect page length = ", 21);
  // ADF2 uses its own wording for the black background bit; ADF3 uses the one of the input tray
  // record.
  d.FeederOptionsLine("ADF Options Supported = ", 24, kBlackADF2);
  d.Geometry(28, 36);
  DuplexLimits(d, 52);
  // 24 is the option field printed above, 108 the first of the two heights.
  LongPage(d, 24, 108);
  d.Modes(68, true);
  d.Options(72);
  d.Grey(76);
  d.ColourLists(78, 86);
  d.Gamma(96, 100, 104);
  d.GreyCCD(106, 76);
}

// From 28 on, the fields lie four bytes further than in ADF2, up to the duplex limits, to make
// room for the toggle fields at 22 to 26. Offsets cannot be carried over from one version of the
// record to the next.
void LogStruct(CLog* log, const ADF3_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << ADF3_CAPABILITIES >>> ");
  FeederHead(d);
  d.Flag8("ADF can detect end of page = ", 20);
  d.Flag8("ADF can feed and detect page length = ", 21);
  d.Flag8("ADF has Hardware Duplex toggle = ", 22);
  d.Flag8("ADF reverses page order = ", 26);
  // As with the input tray record, the toggle type is shown when the toggle byte is set.
  if (d.U8(22)) d.FlagSet("ADF Hardware Duplex toggle type: ", d.U16(24), kDuplexToggle);
  d.FeederOptionsLine("ADF Options Supported = ", 28, kBlackIntray);
  d.Geometry(32, 40);
  DuplexLimits(d, 56);
  LongPage(d, 28, 116);
  d.Modes(72, true);
  d.Options(76);
  d.Grey(80);
  d.ColourLists(82, 90);
  d.Gamma(100, 104, 108);
  d.GreyCCD(110, 80);
  d.Num16("Max Feeder Capacity = ", 112);
  d.Num16("Rotation = ", 114);
}

void LogStruct(CLog* log, const ADF4_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << ADF4_CAPABILITIES >>> ");
  FeederHead(d);
  d.Num16("Lamp Warmup Time = ", 20);
  d.Num16("Number of Input Trays = ", 22);
  d.FlagSet("Input Tray Options = ", d.U32(24), {{1, " T_ADF_INTRAY_SELECT"}, {2, " | T_ADF_INTRAY_DETECT"}});
  // Simplex and duplex limits are tested separately, so either line can appear without the other.
  d.Num32If("Max ADF simplex HW rotation bytes = ", 28);
  d.Num32If("Max ADF duplex HW rotation bytes = ", 32);
}

// The scan method is passed in by the caller and not read from the record here, so the caller must
// pair it with the right record.
void LogStruct(CLog* log, WORD scanMethod, const RESCCD_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.BlankLineAtEnd();
  d.Header(" << RESCCD_CAPABILITIES >>> ");
  auto& s = d.S();
  s << "<< Scan Method = ";
  d.Enum(scanMethod, {{0, "Flatbed >>"}, {1, "ADF >>"}, {2, "XPA Positive >>"}, {3, "XPA Negative >>"}},
         "unknown type: 0x >>", true);
  s << "\n";
  // Both counts are held to the entries the record has room for, so a larger count cannot lead the
  // loops past their tables. The lines below still print the counts as received.
  const int nd = std::min<int>(d.U16(TAVRO_CL_DISCRETE_COUNT), TAVRO_CL_ENTRIES);
  const int nc = std::min<int>(d.U16(TAVRO_CL_CONTINUOUS_COUNT), TAVRO_CL_ENTRIES);
  d.Num16("wDiscreteResCount = ", TAVRO_CL_DISCRETE_COUNT);
  d.Num16("wContinuousResCount = ", TAVRO_CL_CONTINUOUS_COUNT);
  d.Magnification(TAVRO_CL_MAGNIFICATION);
  // With no entries the heading is left out too, since entries and heading share one line.
  if (nd > 0) {
    s << "Discrete resolutions [x,y,CCD] = ";
    for (int i = 0; i < nd; ++i) {
      // Entries lie one after another at a fixed size. Within one, x is at 0, y at 2 and the CCD
      // number is the single byte at 4.
      const size_t e = TAVRO_CL_DISCRETE + static_cast<size_t>(i) * TAVRO_CL_DISCRETE_SIZE;
      s << "[" << d.U16(e) << "," << d.U16(e + 2) << "," << static_cast<unsigned>(d.U8(e + 4)) << "], ";
    }
    s << "\n";
  }
  if (nc > 0) {
    s << "Continuous resolutions [minX - maxY, minY - maxY, CCD, XY Same] = ";
    for (int i = 0; i < nc; ++i) {
      // A continuous entry is four words forming two printed ranges, then the CCD byte at 8 and
      // the byte at 9 that tells whether x and y must be the same.
      const size_t e = TAVRO_CL_CONTINUOUS + static_cast<size_t>(i) * TAVRO_CL_CONTINUOUS_SIZE;
      s << "[" << d.U16(e) << " - " << d.U16(e + 2) << ", " << d.U16(e + 4) << " - " << d.U16(e + 6) << ", "
        << static_cast<unsigned>(d.U8(e + 8)) << ", " << (d.U8(e + 9) ? "TRUE" : "FALSE") << "], ";
    }
    s << "\n";
  }
}

void LogStruct(CLog* log, const RES_CAPABILITIES* r, DWORD level) {
  Dump d(log, level);
  if (!d) return;
  d.Use(r->bytes);
  d.Header(" << RES_CAPABILITIES >>> ");
  auto& s = d.S();
  d.Flag("Use Legacy Values = ", d.U32(TAVRO_RL_USE_LEGACY));
  d.Num16("Discrete resolution count = ", TAVRO_RL_DISCRETE_COUNT);
  d.Num16("Continuous resolution count = ", TAVRO_RL_CONTINUOUS_COUNT);
  d.EnumLine("Scan Method = ", d.U16(TAVRO_RL_SCAN_METHOD), kScanMethod, "unknown type: 0x", true);
  d.Magnification(TAVRO_RL_MAGNIFICATION);
  // A separate list because the entries here are joined with commas and carry other names than
  // kScanModes; the bits are the same.
  const std::initializer_list<Bit> entryModes = {
      {1, "T_COLOR"}, {2, ", T_GREYSCALE"}, {4, ", T_BW"}, {8, ", T_COLOR_S3L"}, {16, ", T_COLOR_S3L_RAW"}};
  // Limits the loops to the record's tables, while the counts printed above stay as received.
  const int nd = std::min<int>(d.U16(TAVRO_RL_DISCRETE_COUNT), TAVRO_RL_ENTRIES);
  const int nc = std::min<int>(d.U16(TAVRO_RL_CONTINUOUS_COUNT), TAVRO_RL_ENTRIES);
  for (int i = 0; i < nd; ++i) {
    // Both tables use the same entry size, but the fields inside an entry sit at different
    // offsets: TAVRO_RD_ for discrete entries and TAVRO_RC_ for continuous ones.
    const size_t e = TAVRO_RL_DISCRETE + static_cast<size_t>(i) * TAVRO_RL_ENTRY_SIZE;
    s << "DISCRETE_RESOLUTION2 [" << i << "]: " << d.U16(e + TAVRO_RD_X) << ", " << d.U16(e + TAVRO_RD_Y) << ", "
      << d.U16(e + TAVRO_RD_MAX_X) << ", " << d.U16(e + TAVRO_RD_MAX_Y) << "\n";
    d.Num16("Multiplier = ", e + TAVRO_RD_MULTIPLIER);
    d.Num8("Number of CCDs = ", e + TAVRO_RD_CCD);
    d.Flag8("Native Resolution = ", e + TAVRO_RD_NATIVE);
    d.FlagSet("Scan Modes Supported = ", d.U32(e + TAVRO_RD_MODES), entryModes);
    d.Depths("Bits per channel = ", e + TAVRO_RD_DEPTHS);
    // Depths has already ended its line, so this leaves a blank line after each discrete entry.
    s << "\n";
  }
  for (int i = 0; i < nc; ++i) {
    const size_t e = TAVRO_RL_CONTINUOUS + static_cast<size_t>(i) * TAVRO_RL_ENTRY_SIZE;
    s << "CONTINUOUS_RESOLUTION2 [" << i << "]: " << d.U16(e + TAVRO_RC_MIN_X) << ", " << d.U16(e + TAVRO_RC_MIN_Y)
      << ", " << d.U16(e + TAVRO_RC_MAX_X) << ", " << d.U16(e + TAVRO_RC_MAX_Y) << "\n";
    d.Num8("Number of CCDs = ", e + TAVRO_RC_CCD);
    d.Flag8("X and Y must be equal = ", e + TAVRO_RC_SQUARE);
    d.Flag8("Native Resolution = ", e + TAVRO_RC_NATIVE);
    d.FlagSet("Scan Modes Supported = ", d.U32(e + TAVRO_RC_MODES), entryModes);
    d.Depths("Bits per channel = ", e + TAVRO_RC_DEPTHS);
    // Continuous entries follow each other directly, with one blank line after the last. With no
    // entries there is none.
    if (i == nc - 1) s << "\n";
  }
}

}  // namespace vxkesta
