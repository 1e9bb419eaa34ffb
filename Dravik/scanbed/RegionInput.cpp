/*
 * Loads a document file for a parser and rebuilds the region list and outlines that parsed data
 * goes into. The replace functions release the old contents first, then allocate, and raise a
 * count only for what exists, so a failure leaves nothing half counted. OutlineClosed is a
 * separate test on a finished outline and changes nothing.
 */
#include "Dravik/scanbed/RegionInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed {

namespace {

int ReadDocumentBytes(int fd, AnalysisBuffer<char>& bytes, int& length) {
  length = 0;
  struct stat st;
  // Only a regular file has a size that can be used to choose the buffer; pipes and devices are
  // refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -2;
  if (st.st_size <= 0) return 0;
  if (st.st_size >= INT_MAX) return -2;
  const int size = static_cast<int>(st.st_size);
  bytes = MakeAnalysisBuffer<char>(static_cast<std::size_t>(size));
  if (bytes == nullptr) return -1;
  int got = 0;
  // read may deliver fewer bytes than asked for, so the loop goes on until the size is reached or
  // the file ends. An interrupted call is simply repeated.
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.get() + got, static_cast<std::size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -2;
    if (n == 0) break;  // shrunk since fstat: what is there is the document
    got += static_cast<int>(n);
  }
  length = got;
  return 0;
}

}  // namespace

int ParseDocumentFile(int fd, const std::function<int(char* buffer, int length)>& parse) {
  AnalysisBuffer<char> bytes;
  int length = 0;
  // The result is held back so that the descriptor is closed on success and failure alike, before
  // parse runs; the caller must not close it again.
  const int read = ReadDocumentBytes(fd, bytes, length);
  ::close(fd);
  if (read != 0) return read;
  // The buffer is freed when this function returns, so parse must not keep the pointer.
  return parse(length > 0 ? bytes.get() : nullptr, length);
}

int ReplaceRegionList(ScanBedRegion**& list, int& count, int n) {
  ReleaseAnalysisList(list, count);
  if (n < 1) return 0;
  list = AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(n));
  if (list == nullptr) return -1;
  for (int i = 0; i < n; ++i) list[i] = nullptr;
  while (count < n) {
    ScanBedRegion* made = AnalysisCreate<ScanBedRegion>();
    if (made == nullptr) return -1;
    // The count rises only after the record is stored, so after a failure it covers just the
    // filled slots.
    list[count++] = made;
  }
  return 0;
}

int ReplaceOutline(ScanBedRegion& region, int n) {
  ReleaseAnalysisArray(region.xVertices);
  ReleaseAnalysisArray(region.yVertices);
  region.vertexCount = 0;
  if (n < 1) return 0;
  region.xVertices = AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  region.yVertices = AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  if (region.xVertices == nullptr || region.yVertices == nullptr) {
    ReleaseAnalysisArray(region.xVertices);
    ReleaseAnalysisArray(region.yVertices);
    return -1;
  }
  for (int k = 0; k < n; ++k) region.xVertices[k] = region.yVertices[k] = 0;
  region.vertexCount = n;  // only once both arrays are there
  return 0;
}

bool OutlineClosed(const ScanBedRegion& r) {
  if (r.vertexCount < 1) return true;
  if (r.xVertices == nullptr || r.yVertices == nullptr) return false;
  const int last = r.vertexCount - 1;
  if (r.xVertices[0] != r.xVertices[last] || r.yVertices[0] != r.yVertices[last]) return false;
  // Every edge crosses the rows it spans.
  std::int64_t crossings = 0;
  // A closed box with y values 0, 0, 3, 3, 0 sums to 0 + 3 + 0 + 3 = 6. The 64-bit difference
  // cannot overflow, and stopping at the limit keeps the sum small.
  for (int k = 1; k < r.vertexCount; ++k) {
    const std::int64_t dy = static_cast<std::int64_t>(r.yVertices[k]) - r.yVertices[k - 1];
    crossings += dy < 0 ? -dy : dy;
    if (crossings > INT_MAX / 2) return false;
  }
  return true;
}

}  // namespace scanbed
