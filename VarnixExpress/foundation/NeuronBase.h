// A bus member held by an object that is not itself a collaborator (image
// models, pipes, attribute stores): it publishes, subscribes, reads and
// writes on the owner's behalf and hands the publisher questions and the
// received messages back to the owner.
#pragma once

#include "VarnixExpress/foundation/Collaboration.h"

class NeuronBase : public cCollaborator {
 public:
  explicit NeuronBase(cCollaborationDictionary* dict) : cCollaborator(dict) {}
  virtual ~NeuronBase() = default;

  // What the owner calls; each does what the matching Co member does.
  virtual void postMessage(COLLAB_MSG m);
  virtual void postMessage(COLLAB_MSG m, int index);
  virtual void subscribe(COLLAB_MSG m);
  virtual void subscribe(COLLAB_MSG m, int index);
  virtual void subscribeAndUpdate(COLLAB_MSG m);
  virtual void subscribeAndUpdate(COLLAB_MSG m, int index);
  virtual void cancelSubscription(COLLAB_MSG m);
  virtual void publish(COLLAB_MSG m);
  virtual void publish(COLLAB_MSG m, int index);
  // Withdraws the plain publication only; an indexed publication is
  // withdrawn with CoUnPublish(m, index).
  virtual void unPublish(COLLAB_MSG m);
  virtual CoValue getValue(COLLAB_MSG m);
  virtual CoValue getValue(COLLAB_MSG m, int index);
  virtual double getDouble(COLLAB_MSG m);
  virtual double getDouble(COLLAB_MSG m, int index);
  virtual bool putValue(COLLAB_MSG m, CoValue v);
  virtual bool putValue(COLLAB_MSG m, CoValue v, int index);
  virtual bool putDouble(COLLAB_MSG m, double d);
  virtual bool putDouble(COLLAB_MSG m, double d, int index);
};

// Forwards received messages and publisher reads and writes, with and
// without an image index, to six member functions of the owner. A missing
// owner or member function means the call is ignored and a read yields 0.
// Validation, buffer requests and new-publisher announcements keep the base
// behaviour, so the owner always receives the message after an announcement.
template <class Owner>
class Neuron2 : public NeuronBase {
 public:
  using ReceiveFn = void (Owner::*)(COLLAB_MSG);
  using ReceiveIdFn = void (Owner::*)(COLLAB_MSG, int);
  using GetFn = CoValue (Owner::*)(COLLAB_MSG);
  using GetIdFn = CoValue (Owner::*)(COLLAB_MSG, int);
  using PutFn = void (Owner::*)(COLLAB_MSG, CoValue);
  using PutIdFn = void (Owner::*)(COLLAB_MSG, CoValue, int);

  Neuron2(cCollaborationDictionary* dict, Owner* owner, ReceiveFn receive = nullptr, ReceiveIdFn receiveId = nullptr,
          GetFn get = nullptr, GetIdFn getId = nullptr, PutFn put = nullptr, PutIdFn putId = nullptr)
      : NeuronBase(dict),
        m_owner(owner),
        m_receive(receive),
        m_receiveId(receiveId),
        m_get(get),
        m_getId(getId),
        m_put(put),
        m_putId(putId) {}

  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return (m_owner && m_get) ? (m_owner->*m_get)(m) : 0; }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override {
    return (m_owner && m_getId) ? (m_owner->*m_getId)(m, index) : 0;
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override {
    if (m_owner && m_put) (m_owner->*m_put)(m, value);
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override {
    if (m_owner && m_putId) (m_owner->*m_putId)(m, value, index);
  }
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m_owner && m_receive) (m_owner->*m_receive)(m);
  }
  void CoReceiveMessage(COLLAB_MSG m, int index) override {
    if (m_owner && m_receiveId) (m_owner->*m_receiveId)(m, index);
  }

 private:
  Owner* m_owner;
  ReceiveFn m_receive;
  ReceiveIdFn m_receiveId;
  GetFn m_get;
  GetIdFn m_getId;
  PutFn m_put;
  PutIdFn m_putId;
};

// Forwards received messages only (with and without an image index); the
// publisher side keeps the base behaviour.
template <class Owner>
class Neuron : public NeuronBase {
 public:
  using ReceiveFn = void (Owner::*)(COLLAB_MSG);
  using ReceiveIdFn = void (Owner::*)(COLLAB_MSG, int);

  Neuron(cCollaborationDictionary* dict, Owner* owner, ReceiveFn receive = nullptr, ReceiveIdFn receiveId = nullptr)
      : NeuronBase(dict), m_owner(owner), m_receive(receive), m_receiveId(receiveId) {}

  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m_owner && m_receive) (m_owner->*m_receive)(m);
  }
  void CoReceiveMessage(COLLAB_MSG m, int index) override {
    if (m_owner && m_receiveId) (m_owner->*m_receiveId)(m, index);
  }

 private:
  Owner* m_owner;
  ReceiveFn m_receive;
  ReceiveIdFn m_receiveId;
};
