// The collaboration bus: engine components publish, subscribe, read and
// write numbered parameters through one dictionary per engine. Values are
// never stored on the bus: a read asks the publisher, a write hands the
// value to the publisher and then tells the subscribers.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/ImageLevels.h"

// A value on the bus. Numeric messages keep their 32-bit meaning, but many
// messages carry an address, which needs the full pointer width here.
using CoValue = std::intptr_t;

class cCollaborator;
class cCollaborationDictionary;
struct cBBSnode;

// Signed 16.16 fixed point, the form in which fractional values travel.
double FixToDouble(std::int32_t v);
float FixToFloat(std::int32_t v);
std::int32_t DoubleToFix(double d);
std::int32_t FloatToFix(float f);

class cCollaborator {
 public:
  explicit cCollaborator(cCollaborationDictionary* dict);
  cCollaborator();
  // Not virtual by design of the class family: derived classes that are
  // deleted through a base pointer declare their own virtual destructor.
  ~cCollaborator();

  cCollaborator(const cCollaborator&) = delete;
  cCollaborator& operator=(const cCollaborator&) = delete;

  // Publisher side.
  virtual CoValue CoPublisherGetValue(COLLAB_MSG m);
  virtual CoValue CoPublisherGetValue(COLLAB_MSG m, int index);
  virtual CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index);
  virtual void CoPublisherPutValue(COLLAB_MSG m, CoValue value);
  virtual void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index);
  virtual CoValue CoPublisherValidate(COLLAB_MSG m, CoValue value);
  // Receiver side.
  virtual void CoReceiveMessage(COLLAB_MSG m);
  virtual void CoReceiveMessage(COLLAB_MSG m, int index);
  virtual bool CoReceiveNewPublisherMessage(COLLAB_MSG m);
  virtual bool CoReceiveNewPublisherMessage(COLLAB_MSG m, int index);

  cCollaborationDictionary* CoMyDictionary() const { return m_dictionary; }

  void CoPublish(COLLAB_MSG m);
  void CoPublish(COLLAB_MSG m, int index);
  void CoUnPublish(COLLAB_MSG m);
  void CoUnPublish(COLLAB_MSG m, int index);
  void CoSubscribe(COLLAB_MSG m);
  void CoSubscribe(COLLAB_MSG m, int index);
  void CoSubscribeAndUpdate(COLLAB_MSG m);
  void CoSubscribeAndUpdate(COLLAB_MSG m, int index);
  void CoCancelSubscription(COLLAB_MSG m);

  bool CoIsPublished(COLLAB_MSG m) const;
  bool CoIsPublished(COLLAB_MSG m, int index) const;
  CoValue CoGetValue(COLLAB_MSG m);
  CoValue CoGetValue(COLLAB_MSG m, int index);
  CoValue CoGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index);
  CoValue CoValidateValue(COLLAB_MSG m, CoValue v);
  bool CoPutValue(COLLAB_MSG m, CoValue v);
  bool CoPutValue(COLLAB_MSG m, CoValue v, int index);
  void CoPostMessage(COLLAB_MSG m);
  void CoPostMessage(COLLAB_MSG m, int index);

  double CoGetDouble(COLLAB_MSG m);
  double CoGetDouble(COLLAB_MSG m, int index);
  float CoGetFloat(COLLAB_MSG m);
  float CoGetFloat(COLLAB_MSG m, int index);
  bool CoPutDouble(COLLAB_MSG m, double d);
  bool CoPutDouble(COLLAB_MSG m, double d, int index);
  bool CoPutFloat(COLLAB_MSG m, float f);
  bool CoPutFloat(COLLAB_MSG m, double d, int index);
  double CoValidateDouble(COLLAB_MSG m, double d);

 protected:
  cCollaborationDictionary* m_dictionary;
};

// The process-wide dictionary holder. The engine hands its own dictionary to
// every collaborator it makes, so this stays empty in normal use.
class cCollabHelper {
 public:
  static void SetCollabDict(cCollaborationDictionary* dict);
  static cCollaborationDictionary* GetCollabDict();
};
