// Shared helpers of the CKesta implementation files: the call frame of every
// operation and calls into the bundle's operation tables.
#pragma once

#include "device/abi/TavroBundle.h"
#include "device/kesta/Kesta.h"
#include "device/log/CallTracer.h"

namespace vxkesta {

template <class V>
inline const V* Vt(TavroInterface* i) {
  return static_cast<const V*>(i->vtbl);
}

// A slot the bundle left empty answers like an operation it lacks.
inline int32_t NoSlot(DWORD* status) {
  *status = TAVRO_STATUS_NOT_IMPLEMENTED;
  return TAVRO_E_FAIL;
}

constexpr DWORD kValueLevel = LOG_DETAIL_DEVICE;  // value logs
constexpr DWORD kErrorLevel = LOG_CLASS_ERROR | LOG_DETAIL_DEVICE;

inline const char* TrueFalse(bool v) { return v ? "TRUE" : "FALSE"; }

}  // namespace vxkesta

// Calls operation `fn` of interface `iface` (operation table type `V`) with
// the device handle first and the status word last.
#define TAVRO_CALL(iface, V, fn, ...)                                                               \
  (::vxkesta::Vt<V>(iface)->fn ? ::vxkesta::Vt<V>(iface)->fn(iface, m_handle, __VA_ARGS__, &m_dwErrorCode) \
                               : ::vxkesta::NoSlot(&m_dwErrorCode))
#define TAVRO_CALL0(iface, V, fn)                                                        \
  (::vxkesta::Vt<V>(iface)->fn ? ::vxkesta::Vt<V>(iface)->fn(iface, m_handle, &m_dwErrorCode) \
                               : ::vxkesta::NoSlot(&m_dwErrorCode))

// The frame of every operation: a call tracer named "CKesta::<op>" bound to
// the result, which the operation returns through KESTA_RETURN.
#define KESTA_TRACE(op)       \
  LONG kestaResult_ = 0;      \
  CKestaHRESULT kestaTrace_("CKesta::" op, &kestaResult_, 0)
#define KESTA_RETURN(value)        \
  do {                             \
    kestaResult_ = (value);        \
    kestaTrace_ = kestaResult_;    \
    return kestaResult_;           \
  } while (0)
