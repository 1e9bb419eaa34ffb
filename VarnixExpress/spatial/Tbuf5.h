// The five-line window under every 5x5 (and 3x3) neighbourhood filter.
//
// The stage keeps five consecutive input lines, line 0 (two above the
// centre) to line 4 (two below), and hands them with one output line to its
// subclass's processLine, which answers how many input lines the window is
// to move on before the next output line (1 for an ordinary filter, 0 to
// reuse the window, n > 1 to skip lines). The first image line is
// replicated twice above itself and the last one below itself, so a filter
// always sees five lines. Rolling rotates the buffers; only replications
// copy a line.
//
// Lines are 16-bit samples. The stage passes lines through untouched until
// its subclass's postInit clears the pass-through flag.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class Tbuf5 : public TransformSW {
 public:
  explicit Tbuf5(cCollaborationDictionary* dict);
  ~Tbuf5() override;

  int getImage(int* lines, Tbuffer* out) override;
  // Clears the error code and the counters; subclasses call it from their own.
  int postInit() override;
  // Frees the five line buffers.
  int postTerm() override;

  virtual void enable(unsigned char on);
  // Computes the output line for the centre line2 into `out` and answers the
  // number of input lines to advance.
  virtual int processLine(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                          unsigned short* line3, unsigned short* line4) = 0;

  int linesProduced() const { return m_linesProduced; }
  int linesRead() const { return m_linesRead; }
  int rollsPastEnd() const { return m_rollsPastEnd; }

  std::uint8_t m_enable;
  std::int16_t m_error;  // set by processLine to stop the stage
  Tbuffer* m_line[5];    // owned, on the input map; [2] is the centre
  std::int32_t m_linesProduced;
  std::int32_t m_linesRead;
  std::int32_t m_linesToAdvance;
  std::int32_t m_rollsPastEnd;

 private:
  // Pulls one line into buffer k; answers the engine result, *got the lines.
  int pullLine(int k, int* got);
  void copyLine(int from, int to);
};
