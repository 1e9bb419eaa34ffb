// The stage base of every image-processing chain.
//
// A chain is a doubly linked list of stages: the head produces lines (a
// scanner or file source), each further stage pulls lines from its input and
// changes them, and the tail delivers them. Work is pulled from the tail:
// init(), getImage() and term() of the tail travel down to the head and come
// back up, so the head is always initialised first. Hardware stages
// (TransformHW) sit at the head and stand for work the scanner does; software
// stages (TransformSW) run on the host. Every stage is a collaborator on the
// bus, which carries its settings and the cancel request.
//
// Results are engine error codes: 0 success, 1 cancelled, 2 memory or file
// creation, 22 bad argument. A code passes up the pull unchanged and each
// stage it passes logs it once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/TransformMap.h"

// The work a chain serves, handed to every stage's setDefaults.
enum IM_PIPELINE_TASK : std::int32_t {
  IM_TASK_RENDER = 0,
  IM_TASK_ANALYSIS = 1,
  IM_TASK_CAPTURE = 2,
  IM_TASK_CONVERT = 3,
  IM_TASK_ANALYSIS_HIGHRES = 4,
  IM_TASK_RETINEX = 5,
};

// Defined by the stages and files that use them.
class TscanControl;
class TcompressionControl;
struct Tpixel;
class Tpalette;
class TIFFFile;

// The file side of the stage debug dumps. The TIFF library installs its
// writer (vxtiff::InstallStageDumps), so the stage base needs no TIFF code of
// its own; with no writer installed no dump file is ever opened.
class TransformDumpWriter {
 public:
  virtual ~TransformDumpWriter() = default;
  // A new big-endian dump file for `map` with `samples` samples per pixel,
  // not yet visible under its name; null when it cannot be created.
  virtual TIFFFile* create(char const* file, TransformMap const& map, int samples) = 0;
  // The subfile header, written before the first block.
  virtual bool putHeader(TIFFFile* tiff) = 0;
  // `count` rows, `stride` bytes apart, at row `first`.
  virtual bool writeLines(TIFFFile* tiff, unsigned char* data, int first, int count, int stride) = 0;
  // The height the file records, and a new one.
  virtual int height(TIFFFile* tiff) = 0;
  virtual bool setHeight(TIFFFile* tiff, int lines) = 0;
  // Closes and frees the file; `keep` false discards it. 0 on success.
  virtual int close(TIFFFile* tiff, bool keep) = 0;
};
void SetTransformDumpWriter(TransformDumpWriter* writer);
TransformDumpWriter* GetTransformDumpWriter();

// Engine error codes used by the stage base.
enum : int {
  kTransformOk = 0,
  kTransformCancelled = 1,
  kTransformNoMemory = 2,
  kTransformBadArgument = 22,
};

class Transform : public cCollaborator {
 public:
  explicit Transform(cCollaborationDictionary* dict);
  virtual ~Transform();

  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // Chain assembly: connectInput also links the input's output to this stage.
  virtual int connectInput(Transform* in);
  virtual int connectOutput(Transform* out);
  virtual int setDefaults(IM_PIPELINE_TASK task);

  // The pull protocol (see the source for each step).
  virtual int init();
  virtual int getImage(int* lines, Tbuffer* buffer);
  virtual int term();

  virtual TransformMap* getOutputMap();
  // Folding into the scanner: 2 = not folded (pass the block on).
  virtual int delegateToHW(TscanControl* control);
  virtual int compressionSpecs(TcompressionControl* control);
  // Pushes a changed geometry from here down to the tail.
  virtual int calcMap();
  virtual int memoryUsePerLine();
  virtual int memoryUseFixed();
  virtual int getPixel(Tpixel& pixel);
  virtual int getAnimTable(Tpalette** table);
  virtual int putAnimTable(Tpalette* table);
  virtual void PublishAndOrSubscribe();
  virtual void UnPublishAndUnSubscribe();
  // The disk bytes reserved by all stages of the process.
  virtual std::uint64_t reservedDiskSpace();
  virtual void resetReservedDiskSpace();
  virtual int ProfileCookie();
  virtual void ProfileCookie(int cookie);

  // Hooks of the protocol, all answering 0 in the base.
  virtual int preInit();
  virtual int postInit();
  virtual int preGetImage(int* lines, Tbuffer* buffer);
  virtual int postGetImage(int* lines, Tbuffer* buffer);
  virtual int preTerm();
  virtual int postTerm();

  virtual bool IsDiskSpace(char const* path, TransformMap const& map, int count);
  // Whether the stage, as initialised, may need the complete image behind it
  // before it takes its first line (an image spool ahead of it collects the
  // image only then). A stage that passes its lines on unchanged never does;
  // any other is taken to, unless it says it works line by line.
  virtual bool needsWholeImage() const;

  // Stage debug dumps (source and destination TIFF files, a text log).
  virtual int DebugGetImageSrc(int* lines, Tbuffer* buffer);
  virtual int DebugGetImageSrc(int* lines, unsigned char* data);
  virtual int DebugGetImageDst(int* lines, Tbuffer* buffer);
  virtual int DebugGetImageDst(int* lines, unsigned char* data);
  virtual bool DebugCheck(char const* stage, char const* kind, bool enabled);
  virtual int DebugCreateFile(char const* file, TIFFFile** tiff, int* lines, TransformMap* map, int samples);
  virtual int DebugGetImageFile(int* lines, unsigned char* data, char const* file, TIFFFile** tiff, int* written,
                                TransformMap* map);
  virtual int DebugTermFile(char const* file, TIFFFile** tiff, int* written, TransformMap* map);
  virtual int DebugInit();
  virtual void DebugActivity(int activity);
  virtual int DebugTerm();
  virtual void DebugPrint(char const* format, ...) __attribute__((format(printf, 2, 3)));
  // The first free dump name "<folder>/<stage><suffix><nnnn>.tif" (see the
  // source); `name` holds at least 260 characters.
  virtual void DebugGetFilename(char const* folder, char const* stage, char const* suffix, char* name);

  // Names the stage (at most 39 characters are kept).
  void WhoAmI(char const* name);
  // The local date and time in the C library's asctime form.
  static CString formatMDYString();

  // Read access for chain walkers, pipes and tests.
  const char* name() const { return m_name; }
  Transform* input() const { return m_input; }
  Transform* output() const { return m_output; }
  bool isHardware() const { return m_hardware != 0; }
  TransformMap* getInputMap() { return &m_inMap; }
  const char* debugFolder() const { return m_debugFolder; }

  // The process-wide total of reserved disk bytes, for the stages that
  // reserve space (they add to it and to their own m_reservedBytes).
  static std::uint64_t reservedTotal();
  static void addReservedTotal(std::uint64_t bytes);

  // Members, in their fixed order. Stages of every subsystem read and set
  // them, so they are open like the fields of a record.
  std::uint8_t m_bypass;  // passes lines through unchanged ("display" flag)
  std::int32_t m_useCount;
  std::uint64_t m_reservedBytes;
  TransformMap m_inMap;
  TransformMap m_outMap;
  Transform* m_input;   // not owned
  Transform* m_output;  // not owned
  std::uint8_t m_active;
  std::uint8_t m_hardware;
  char m_textDumpPath[260];
  std::uint8_t m_textDumpOn;
  std::int16_t m_debugResult;
  char m_name[40];
  char m_debugFolder[260];
  std::int32_t m_profileCookie;
  std::FILE* m_textDumpFile;
  std::int32_t m_activity;

  struct DebugDump {
    TIFFFile* tiff;
    char fileName[260];
    std::int32_t linesWritten;
    std::int32_t enabled;
  };
  DebugDump m_srcDump;
  DebugDump m_dstDump;
};

// A stage whose work the scanner does; sits at the head of a chain.
class TransformHW : public Transform {
 public:
  explicit TransformHW(cCollaborationDictionary* dict);
  ~TransformHW() override;
  // The scan control block of the stage; null in the base.
  virtual TscanControl* getControl();
};

// A stage that runs on the host.
class TransformSW : public Transform {
 public:
  explicit TransformSW(cCollaborationDictionary* dict);
  ~TransformSW() override;
  // Refuses a negative line count or a missing buffer (22).
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  std::int32_t m_lineCount;  // lines processed, kept by the stages
};

// The head of a chain that produces lines.
class Tsource : public TransformHW {
 public:
  explicit Tsource(cCollaborationDictionary* dict);
  ~Tsource() override;
  int getImage(int* lines, Tbuffer* buffer) override = 0;
  virtual int idle();
  virtual int putType(IMAGE_TYPE type);
  virtual int lockToolkit();
  virtual int unlockToolkit();

  IMAGE_TYPE m_imageType;
};

// Walks a chain within one kind of stage (hardware or software).
class TransformIterator {
 public:
  explicit TransformIterator(Transform* start);
  virtual ~TransformIterator();
  // The first / last stage of the start stage's kind, reached along input /
  // output links; becomes current.
  virtual Transform* head();
  virtual Transform* tail();
  // One step along the input / output link, only within the start stage's
  // kind; null (and no current) otherwise.
  virtual Transform* prev();
  virtual Transform* next();
  virtual Transform* current();
  // The first stage of the whole chain when it is a hardware stage, else null
  // (current is left at that first stage).
  virtual Transform* hardwareHead();
  // The first software stage behind the hardware head; it becomes start and
  // current. Null when the chain has no hardware head or ends in hardware.
  virtual Transform* softwareHead();

 private:
  Transform* m_start;
  Transform* m_current;
};
