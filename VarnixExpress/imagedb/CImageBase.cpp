#include "VarnixExpress/imagedb/CImageBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/imagedb/IImagePipe.h"
#include "VarnixExpress/store/TfileName.h"
#include "platform/RunRecord.h"
#include "platform/TempRoot.h"

namespace {

constexpr const char* kTempFolder = "VarnixExpressTemp";

const COLLAB_MSG kMessages[] = {CM_TEMP_DIRECTORY,  CM_RECORD_FILE_NAME, CM_RECORD_STATE,
                                CM_SOURCE_RES_LEVEL, CM_IMAGE_COUNT,     CM_IMAGE_ID_LIST};

std::atomic<std::uint32_t> g_folderSerial{0};

// Empties the folder at `path`, which must be a real folder (not a link),
// but for its owner record.
bool emptyFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = vxplat::EmptyFolderAt(fd, vxplat::kRunRecordName);
  ::close(fd);
  return ok;
}

// Makes this engine's folder `path` (mode 0700) with the record of who made
// it, for the sweep of a later process. A folder of that name that an
// earlier process of the same id left is this engine's now: its record is
// made anew. 0, or the errno of the failure.
int makeOwnFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);  // the umask may have narrowed it
  else if (errno != EEXIST) return errno;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int result = 0;
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    result = EPERM;
  } else {
    ::unlinkat(fd, vxplat::kRunRecordName, 0);
    vxplat::WriteRunRecord(fd);
  }
  ::close(fd);
  return result;
}

}  // namespace

CImageBase::CImageBase(cCollaborationDictionary* dict) : cCollaborator(dict) {
  for (COLLAB_MSG m : kMessages) CoPublish(m);
}

CImageBase::~CImageBase() {
  for (COLLAB_MSG m : kMessages) CoUnPublish(m);
  // Every record, then the folder with whatever is left in it, then every
  // pipe.
  std::vector<CImageRecord*> records;
  std::vector<IImagePipe*> pipes;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (std::int32_t id : imageIds()) {
      void* object = nullptr;
      if (m_records.findObject(id, object)) records.push_back(static_cast<CImageRecord*>(object));
      m_records.deleteKey(id);
    }
    short pos = m_pipes.first();
    int key = 0;
    void* object = nullptr;
    std::vector<int> keys;
    while (pos < TassociativeContainer::kEntries) {
      if (m_pipes.next(pos, key, object)) {
        keys.push_back(key);
        pipes.push_back(static_cast<IImagePipe*>(object));
      }
    }
    for (int k : keys) m_pipes.deleteKey(k);
  }
  for (CImageRecord* r : records) delete r;
  if (m_ownsFolder) {
    const std::string path = folderPath();
    // The folder belongs to this engine alone: it goes with it, and with
    // it the record of who made it.
    if (vxplat::EmptyFolder(path)) rmdir(path.c_str());
  }
  for (IImagePipe* p : pipes) delete p;
}

std::uint32_t CImageBase::folderSerial() { return g_folderSerial.load(); }

std::string CImageBase::folderPath() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string path = vxstore::narrowText(m_tempDirectoryName.GetString());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void CImageBase::buildTempDirName() {
  wchar_t root[1024] = {0};
  GetTempPathW(1024, root);
  const std::string narrowRoot = vxstore::narrowText(root);
  // The user's private folder, then this engine's folder inside it. A run
  // that ends removes the private folder when it leaves it empty: one that
  // goes between its making and this engine's folder's is made again.
  const std::uint32_t serial = ++g_folderSerial;
  std::string made;
  for (int attempt = 0; attempt < 3 && made.empty(); ++attempt) {
    const std::string base = vxplat::MakePrivateDir(narrowRoot + kTempFolder);
    if (base.empty()) {
      WriteLogFmt("Pipelines", 0, "CImageBase::tempDirName() no private folder under %s", narrowRoot.c_str());
      return;
    }
    // Folders that killed runs left behind are reclaimed once per process,
    // before this process adds its own.
    static std::once_flag swept;
    std::call_once(swept, [&] { vxplat::SweepDeadSpools(base); });
    const std::string own = base + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(serial);
    if (makeOwnFolder(own) == ENOENT && attempt < 2) continue;
    made = vxplat::MakePrivateDir(own);
    if (made.empty()) {
      WriteLogFmt("Pipelines", 0, "CImageBase::tempDirName() cannot make %s", own.c_str());
      return;
    }
  }
  if (made.empty()) return;
  std::string name = made;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (name.size() >= static_cast<std::size_t>(CStringW::kCapacity)) {
    WriteLogFmt("Pipelines", 0, "CImageBase::tempDirName() folder name too long: %s", name.c_str());
    rmdir(name.c_str());
    return;
  }
  m_tempDirectoryName = CStringW(name.c_str());
  m_ownsFolder = true;
  WriteLogFmt("Pipelines", 3, "CImageBase::tempDirName() m_TempDirectoryName =  %s", narrowRoot.c_str());
}

const CStringW& CImageBase::tempDirName() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_tempDirectoryName.GetLength() != 0) return m_tempDirectoryName;
  buildTempDirName();
  if (m_tempDirectoryName.GetLength() != 0) ClearTempDirectory(true);
  return m_tempDirectoryName;
}

bool CImageBase::CreateTempDirectory() {
  const std::string path = folderPath();
  if (path.empty()) return false;
  if (m_ownsFolder) return makeOwnFolder(path) == 0;
  return mkdir(path.c_str(), 0700) == 0;
}

void CImageBase::ClearTempDirectory(bool create) {
  if (create) CreateTempDirectory();
  const std::string path = folderPath();
  if (path.empty()) return;
  if (!emptyFolder(path))
    WriteLogFmt("Pipelines", 1, "CImageBase::ClearTempDirectory could not empty %s", path.c_str());
}

void CImageBase::DelTempFile(const wchar_t* dir, const wchar_t* name) {
  if (!dir || !name || name[0] == L'.') return;
  // One name inside the folder, never a path elsewhere.
  if (std::wcschr(name, L'/') != nullptr) return;
  std::string path = vxstore::narrowText(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += vxstore::narrowText(name);
  unlink(path.c_str());
}

void CImageBase::setWorkFlusher(WorkFlusher flusher) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_flusher = std::move(flusher);
}

bool CImageBase::flushImageWork(int imageId) {
  WorkFlusher flusher;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    flusher = m_flusher;
  }
  if (!flusher) return false;
  flusher(imageId);
  return true;
}

int CImageBase::NextFreeKey() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (int tries = 0; tries < kKeyTries; ++tries) {
    const std::uint32_t candidate = m_nextKey;
    // Ids are never 0: the counter wraps from the largest value to 1.
    m_nextKey = candidate + 1u;
    if (m_nextKey == 0) m_nextKey = 1;
    const int id = static_cast<int>(candidate);
    void* object = nullptr;
    if (id != 0 && !m_records.findObject(id, object)) return id;
  }
  return 0;
}

int CImageBase::NewRecord(int id) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  auto* record = new CImageRecord(m_dictionary, id, this);
  m_records.setObject(id, record);
  return 1;
}

int CImageBase::CreateImage() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A full table takes no more images.
  if (m_records.count() >= kMaxRecords) return 0;
  const int id = NextFreeKey();
  if (id == 0) return 0;
  NewRecord(id);
  return id;
}

bool CImageBase::ValidImage(int id) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  void* object = nullptr;
  return m_records.findObject(id, object);
}

CImageRecord* CImageBase::GetImageRecord(int id) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  void* object = nullptr;
  return m_records.findObject(id, object) ? static_cast<CImageRecord*>(object) : nullptr;
}

void CImageBase::DeleteRecord(int id) {
  CImageRecord* record = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    void* object = nullptr;
    if (!m_records.findObject(id, object) || !object) return;
    m_records.deleteKey(id);
    record = static_cast<CImageRecord*>(object);
  }
  delete record;
}

void CImageBase::AddPipe(IImagePipe* pipe, int id) {
  IImagePipe* discard = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    void* object = nullptr;
    const bool had = m_pipes.findObject(id, object);
    if (!had && m_pipes.count() >= kMaxRecords) {
      discard = pipe;  // no room left: the pipe cannot be kept
    } else {
      // The pipe it replaces is owned too.
      if (had && object != pipe) discard = static_cast<IImagePipe*>(object);
      m_pipes.setObject(id, pipe);
    }
  }
  delete discard;
}

IImagePipe* CImageBase::GetPipe(int id) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  void* object = nullptr;
  return m_pipes.findObject(id, object) ? static_cast<IImagePipe*>(object) : nullptr;
}

void CImageBase::DeletePipe(int id) {
  IImagePipe* pipe = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    void* object = nullptr;
    if (!m_pipes.findObject(id, object) || !object) return;
    m_pipes.deleteKey(id);
    pipe = static_cast<IImagePipe*>(object);
  }
  delete pipe;
}

int CImageBase::imageCount() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_records.count();
}

int CImageBase::pipeCount() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_pipes.count();
}

std::vector<std::int32_t> CImageBase::imageIds() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<std::int32_t> ids;
  short pos = m_records.first();
  int key = 0;
  void* object = nullptr;
  while (pos < TassociativeContainer::kEntries) {
    if (m_records.next(pos, key, object)) ids.push_back(key);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::uint32_t CImageBase::nextKey() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_nextKey;
}

void CImageBase::setNextKey(std::uint32_t key) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_nextKey = key;
}

CoValue CImageBase::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_TEMP_DIRECTORY: return reinterpret_cast<CoValue>(&tempDirName());
    case CM_IMAGE_COUNT: return imageCount();
    case CM_IMAGE_ID_LIST: {
      std::lock_guard<std::recursive_mutex> hold(m_lock);
      m_idList = imageIds();
      return reinterpret_cast<CoValue>(&m_idList);
    }
    default: return 0;
  }
}

CoValue CImageBase::CoPublisherGetValue(COLLAB_MSG m, int index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CImageRecord* record = GetImageRecord(index);
  if (!record) return 0;
  switch (m) {
    case CM_RECORD_FILE_NAME: return reinterpret_cast<CoValue>(record->m_fileName);
    case CM_RECORD_STATE: return record->m_recordState;
    case CM_SOURCE_RES_LEVEL: return record->m_sourceLevel;
    default: return 0;
  }
}

void CImageBase::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  if (m != CM_TEMP_DIRECTORY) return;
  const auto* text = reinterpret_cast<const wchar_t*>(value);
  if (!text) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A folder named from outside is used as it is and never emptied or
  // removed here: it is not this engine's alone.
  m_tempDirectoryName = CStringW(text);
  m_ownsFolder = false;
  const std::string narrow = vxstore::narrowText(text);
  WriteLogFmt("Pipelines", 3, "CImageBase::CoPublisherPutValue theValue =  %s", narrow.c_str());
  CreateTempDirectory();
}

void CImageBase::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CImageRecord* record = GetImageRecord(index);
  if (!record) return;
  switch (m) {
    case CM_RECORD_FILE_NAME: {
      // The address of a wide-string pointer (a CStringW serves).
      const auto* text = reinterpret_cast<const wchar_t* const*>(value);
      if (!text || !*text) return;
      if (!record->m_fileName) record->m_fileName = new TfileName();
      *record->m_fileName = *text;
      break;
    }
    case CM_RECORD_STATE:
      if (record->m_recordState != 0) record->m_recordState = static_cast<std::int32_t>(value);
      break;
    case CM_SOURCE_RES_LEVEL: record->m_sourceLevel = static_cast<std::int32_t>(value); break;
    default: break;
  }
}

void CImageBase::CoReceiveMessage(COLLAB_MSG, int) {}
