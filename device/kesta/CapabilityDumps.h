// Log dumps of the records the device bundles fill or take: each overload
// writes one device-log entry that lists the record field by field, one
// labelled line a field, read from the record's big-endian bytes.
//
// Every dump adds the record bit 0x10 to the caller's level; when the log
// does not enable that level the record is not read at all. Counts that the
// record carries (sensors, resolution entries) are cut to the record's slots.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/kesta/KestaTypes.h"

class CLog;

namespace vxkesta {

void LogStruct(CLog* log, const BUFFER_INFO*, DWORD level);
void LogStruct(CLog* log, const SPF_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const EVENT_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const SCANNER_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const ADF_INTRAY_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const XPA_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const XPA3_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const TEMPLATE_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const MEDIA_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const SENSOR_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const COMPRESSION_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const COLORDROPOUT_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const IMPRINTER_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const IMPRINTER_PARAMETERS*, DWORD level);
void LogStruct(CLog* log, const CONTROL_PANEL_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const STRINGTABLE_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const SCANNER_PARAMETERS*, DWORD level);
void LogStruct(CLog* log, const ADF_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const ADF2_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const ADF3_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const ADF4_CAPABILITIES*, DWORD level);
// The CCD resolution list names no source of its own: 0 flatbed, 1 ADF,
// 2 XPA positive, 3 XPA negative.
void LogStruct(CLog* log, WORD scanMethod, const RESCCD_CAPABILITIES*, DWORD level);
void LogStruct(CLog* log, const RES_CAPABILITIES*, DWORD level);

}  // namespace vxkesta
