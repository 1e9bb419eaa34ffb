// The image database of one image model: it hands out image ids, owns one
// record and one pipe per id, and owns the engine's temporary folder, in
// which the file-backed image buffers keep their pixels.
//
// The temporary folder is private to this engine: a folder of the process
// (named after its id and a count of the engines it made) inside the
// user's private "VarnixExpressTemp" folder under the temporary root. It is
// emptied on first use and when the database goes, so another engine's
// live files are never touched.
//
// Records are created and deleted from the host's main thread and from the
// pipe thread: one lock guards the records, the pipes, the id counter, the
// id list and the folder name. Records and pipes are destroyed outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/TassociativeContainer.h"

class CImageRecord;
class IImagePipe;

class CImageBase : public cCollaborator {
 public:
  static constexpr int kKeyTries = 256;
  static constexpr int kMaxRecords = TassociativeContainer::kEntries;

  // Drops the queued work of an image and waits for its running work to end
  // (the image model's flushSequencers); used before the buffers of an image
  // are cleared under a render.
  using WorkFlusher = std::function<void(int imageId)>;

  explicit CImageBase(cCollaborationDictionary* dict);
  virtual ~CImageBase();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // A new image: its id, or 0 when no id is free (or the table is full).
  int CreateImage();
  // The next free id (0 after kKeyTries ids in use); the counter moves on.
  int NextFreeKey();
  int NewRecord(int id);
  bool ValidImage(int id);
  CImageRecord* GetImageRecord(int id);
  void DeleteRecord(int id);
  // The database owns the pipe from now on; a pipe already stored under the
  // id is destroyed.
  void AddPipe(IImagePipe* pipe, int id);
  IImagePipe* GetPipe(int id);
  void DeletePipe(int id);

  const CStringW& tempDirName();
  bool CreateTempDirectory();
  void ClearTempDirectory(bool create);
  void DelTempFile(const wchar_t* dir, const wchar_t* name);

  void setWorkFlusher(WorkFlusher flusher);
  // Calls the work flusher for the image, when there is one; false without.
  bool flushImageWork(int imageId);

  int imageCount();
  // The ids of every record, ascending.
  std::vector<std::int32_t> imageIds();
  std::uint32_t nextKey();
  void setNextKey(std::uint32_t key);
  int pipeCount();

  // The process-wide count of engine folders made so far (the second part
  // of the folder name).
  static std::uint32_t folderSerial();

 private:
  std::string folderPath();  // narrow form of the name, no trailing '/'
  void buildTempDirName();

  std::recursive_mutex m_lock;
  CStringW m_tempDirectoryName;
  bool m_ownsFolder = false;  // made by this database: emptied and removed at the end
  TassociativeContainer m_records;
  TassociativeContainer m_pipes;
  std::uint32_t m_nextKey = 1;
  std::vector<std::int32_t> m_idList;
  WorkFlusher m_flusher;
};
