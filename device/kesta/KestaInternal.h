// Shared helpers of the CKesta implementation files: the call frame of every
// operation and calls into the bundle's operation tables.
#pragma once

#include "device/abi/TavroBundle.h"
#include "device/calibration/BornOnDate.h"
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

// The born-on date's NVRAM items over the bundle's NVRAM wrapper. The
// wrapper has no write operation, so a write is refused.
class NVRAMWrapperAccess : public INVRAMItemAccess {
 public:
  explicit NVRAMWrapperAccess(TavroInterface* wrapper) : m_wrapper(wrapper) {}
  HRESULT ReadItem(DWORD handle, DWORD item, DWORD* value, DWORD* status) override {
    auto* v = Vt<TavroNVRAMWrapperVtbl>(m_wrapper);
    if (!v->ReadItem) return NoSlot(status);
    return v->ReadItem(m_wrapper, handle, item, value, status);
  }
  HRESULT WriteItem(DWORD, DWORD, DWORD, DWORD* status) override {
    *status = TAVRO_STATUS_NOT_IMPLEMENTED;
    return TAVRO_E_FAIL;
  }

 private:
  TavroInterface* m_wrapper;
};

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
