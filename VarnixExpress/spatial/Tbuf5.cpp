#include "VarnixExpress/spatial/Tbuf5.h"

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/transform/TmemCopy.h"

namespace {
constexpr char kModule[] = "Tbuf5";
}

Tbuf5::Tbuf5(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_enable(0),
      m_error(0),
      m_line{},
      m_linesProduced(0),
      m_linesRead(0),
      m_linesToAdvance(0),
      m_rollsPastEnd(0) {
  WhoAmI("Tbuf5");
  for (Tbuffer*& b : m_line) b = new Tbuffer(&m_inMap);
  m_bypass = 1;
}

Tbuf5::~Tbuf5() {
  for (Tbuffer* b : m_line) delete b;
}

void Tbuf5::enable(unsigned char on) { m_enable = on; }

int Tbuf5::postInit() {
  m_error = 0;
  m_linesProduced = 0;
  m_linesRead = 0;
  m_linesToAdvance = 0;
  m_rollsPastEnd = 0;
  return 0;
}

int Tbuf5::postTerm() {
  for (Tbuffer* b : m_line) b->resize(0);
  return 0;
}

int Tbuf5::pullLine(int k, int* got) {
  *got = 1;
  const int r = Transform::getImage(got, m_line[k]);
  if (r != 0) return r;
  if (*got < 0) *got = 0;
  return 0;
}

void Tbuf5::copyLine(int from, int to) {
  const int bytes = m_inMap.m_bytesPerRow;
  if (bytes > 0) TmemCopy(m_line[from]->data(), m_line[to]->data(), static_cast<std::size_t>(bytes));
}

int Tbuf5::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 60);

  if (m_linesProduced == 0) {
    for (Tbuffer* b : m_line)
      if (!b->resize(1)) return LogErrorLoc(kTransformNoMemory, "", kModule, 65);
  }
  if (m_rollsPastEnd > 2) *lines = 0;
  if (*lines > out->lines()) *lines = out->lines();

  const int stride = out->bytesPerRow();
  for (int i = 0; i < *lines; ++i) {
    if (m_linesProduced == m_outMap.m_height) {
      *lines = i;
      break;
    }
    if (m_linesProduced == 0) {
      // The first window: image lines 0, 1, 2 into lines 2, 3, 4, the first
      // line replicated twice above itself. An image shorter than three
      // lines has its last line replicated below itself as well.
      int got[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const int r = pullLine(2 + k, &got[k]);
        if (r != 0) return r;
        m_linesRead += got[k];
        if (got[k] == 0) break;
      }
      if (got[0] == 0) {
        // Nothing to filter at all.
        *lines = i;
        ++m_rollsPastEnd;
        break;
      }
      if (got[1] == 0) copyLine(2, 3);
      if (got[1] == 0 || got[2] == 0) copyLine(3, 4);
      copyLine(2, 0);
      copyLine(2, 1);
    }

    unsigned short* o = reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(i) * stride);
    m_linesToAdvance = processLine(o, reinterpret_cast<unsigned short*>(m_line[0]->data()),
                                   reinterpret_cast<unsigned short*>(m_line[1]->data()),
                                   reinterpret_cast<unsigned short*>(m_line[2]->data()),
                                   reinterpret_cast<unsigned short*>(m_line[3]->data()),
                                   reinterpret_cast<unsigned short*>(m_line[4]->data()));
    if (m_error != 0) {
      *lines = i;
      return m_error;
    }
    ++m_linesProduced;

    bool endedEarly = false;
    while (m_linesToAdvance > 0) {
      --m_linesToAdvance;
      Tbuffer* oldest = m_line[0];
      for (int k = 0; k < 4; ++k) m_line[k] = m_line[k + 1];
      m_line[4] = oldest;
      int got = 0;
      const int r = pullLine(4, &got);
      if (r != 0) return r;
      m_linesRead += got;
      if (got == 0) {
        // Below the last line the window repeats it. The rolling goes on for
        // as many lines as the filter asked, so a filter that skips lines
        // lands on the line it wanted even at the bottom of the image.
        copyLine(3, 4);
        ++m_rollsPastEnd;
        if (m_linesRead != m_inMap.m_height) {
          // The input ended before its announced height.
          endedEarly = true;
          m_linesToAdvance = 0;
        }
      }
    }
    if (endedEarly) {
      *lines = i + 1;
      break;
    }
  }
  return 0;
}
