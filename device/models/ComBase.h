// The component-object bases every device model carries beside the
// device-model base. They add no data and no virtual operations; the class
// identifier is what the model hands to the device-layer log settings.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"

template <int ThreadModel>
class CComObjectRootEx {};

template <class T, const CLSID* Clsid>
class CComCoClass {
 public:
  static const CLSID& GetObjectCLSID() { return *Clsid; }
};

// The class identifiers of the models: all zero, never used to tell models
// apart (the factory goes by product id).
inline constexpr CLSID CLSID_KestaQuarlo{};
inline constexpr CLSID CLSID_KestaBrenvikar{};
inline constexpr CLSID CLSID_KestaTazmet{};
inline constexpr CLSID CLSID_KestaIvra{};
inline constexpr CLSID CLSID_KestaZorvin{};
inline constexpr CLSID CLSID_KestaKelto{};
inline constexpr CLSID CLSID_KestaPavesta{};
inline constexpr CLSID CLSID_KestaDrumelo{};
inline constexpr CLSID CLSID_KestaOlvaro{};
inline constexpr CLSID CLSID_KestaNimbrel{};
inline constexpr CLSID CLSID_KestaAio{};
inline constexpr CLSID CLSID_KestaVeriko{};
inline constexpr CLSID CLSID_KestaMorvay{};
inline constexpr CLSID CLSID_KestaBmp{};
inline constexpr CLSID CLSID_KestaSundro{};
inline constexpr CLSID CLSID_KestaTolvek{};
inline constexpr CLSID CLSID_KestaCaskel{};
