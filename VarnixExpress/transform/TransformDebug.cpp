// Stage debug dumps: the per-stage source and destination TIFF files and the
// text log. The TIFF writer lives above this library, so here every dump
// stays off (DebugCheck answers false and no file is ever opened); the text
// log is written when a stage switches it on.
#include <cstdarg>
#include <cstdio>

#include "VarnixExpress/transform/Transform.h"

int Transform::DebugGetImageSrc(int* lines, Tbuffer* buffer) {
  return DebugGetImageFile(lines, buffer ? buffer->data() : nullptr, m_srcDump.fileName, &m_srcDump.tiff,
                           &m_srcDump.linesWritten, &m_inMap);
}

int Transform::DebugGetImageSrc(int* lines, unsigned char* data) {
  return DebugGetImageFile(lines, data, m_srcDump.fileName, &m_srcDump.tiff, &m_srcDump.linesWritten, &m_inMap);
}

int Transform::DebugGetImageDst(int* lines, Tbuffer* buffer) {
  return DebugGetImageFile(lines, buffer ? buffer->data() : nullptr, m_dstDump.fileName, &m_dstDump.tiff,
                           &m_dstDump.linesWritten, &m_outMap);
}

int Transform::DebugGetImageDst(int* lines, unsigned char* data) {
  return DebugGetImageFile(lines, data, m_dstDump.fileName, &m_dstDump.tiff, &m_dstDump.linesWritten, &m_outMap);
}

bool Transform::DebugCheck(char const*, char const*, bool) { return false; }

int Transform::DebugCreateFile(char const*, TIFFFile** tiff, int* lines, TransformMap*, int) {
  if (lines) *lines = 0;
  if (tiff) *tiff = nullptr;
  return 0;
}

int Transform::DebugGetImageFile(int*, unsigned char*, char const*, TIFFFile**, int*, TransformMap*) { return 0; }

int Transform::DebugTermFile(char const*, TIFFFile**, int*, TransformMap*) { return m_debugResult; }

int Transform::DebugInit() {
  m_debugResult = 0;
  m_srcDump.enabled = DebugCheck(m_name, "Src", m_srcDump.enabled != 0) ? 1 : 0;
  if (m_srcDump.enabled) {
    DebugTermFile(m_srcDump.fileName, &m_srcDump.tiff, &m_srcDump.linesWritten, &m_inMap);
    m_debugResult = static_cast<std::int16_t>(DebugCreateFile(m_srcDump.fileName, &m_srcDump.tiff,
                                                              &m_srcDump.linesWritten, &m_inMap,
                                                              m_inMap.m_samplesPerPixel));
    if (m_debugResult != 0) return m_debugResult;
  }
  m_dstDump.enabled = DebugCheck(m_name, "Dst", m_dstDump.enabled != 0) ? 1 : 0;
  if (m_dstDump.enabled) {
    DebugTermFile(m_dstDump.fileName, &m_dstDump.tiff, &m_dstDump.linesWritten, &m_outMap);
    m_debugResult = static_cast<std::int16_t>(DebugCreateFile(m_dstDump.fileName, &m_dstDump.tiff,
                                                              &m_dstDump.linesWritten, &m_outMap,
                                                              m_outMap.m_samplesPerPixel));
  }
  return m_debugResult;
}

void Transform::DebugActivity(int activity) { m_activity = activity; }

int Transform::DebugTerm() {
  int r = DebugTermFile(m_srcDump.fileName, &m_srcDump.tiff, &m_srcDump.linesWritten, &m_inMap);
  if (r == 0) r = DebugTermFile(m_dstDump.fileName, &m_dstDump.tiff, &m_dstDump.linesWritten, &m_outMap);
  return r;
}

void Transform::DebugPrint(char const* format, ...) {
  if (!m_textDumpOn || m_textDumpPath[0] == '\0') return;
  m_textDumpFile = std::fopen(m_textDumpPath, "a");
  if (!m_textDumpFile) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_textDumpFile, format, args);
  va_end(args);
  std::fclose(m_textDumpFile);
  m_textDumpFile = nullptr;
}
