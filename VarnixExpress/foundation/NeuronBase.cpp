/*
 * Passes each call, arguments unchanged, to the matching Co member inherited from the bus
 * collaborator, and returns what that gives back. Nothing is stored, checked or converted here, so
 * the behaviour for an unknown message or index is that of the Co member.
 */
#include "VarnixExpress/foundation/NeuronBase.h"

void NeuronBase::postMessage(COLLAB_MSG m) { CoPostMessage(m); }
void NeuronBase::postMessage(COLLAB_MSG m, int index) { CoPostMessage(m, index); }
void NeuronBase::subscribe(COLLAB_MSG m) { CoSubscribe(m); }
void NeuronBase::subscribe(COLLAB_MSG m, int index) { CoSubscribe(m, index); }
void NeuronBase::subscribeAndUpdate(COLLAB_MSG m) { CoSubscribeAndUpdate(m); }
void NeuronBase::subscribeAndUpdate(COLLAB_MSG m, int index) { CoSubscribeAndUpdate(m, index); }
// Takes no index, unlike subscribe.
void NeuronBase::cancelSubscription(COLLAB_MSG m) { CoCancelSubscription(m); }
void NeuronBase::publish(COLLAB_MSG m) { CoPublish(m); }
void NeuronBase::publish(COLLAB_MSG m, int index) { CoPublish(m, index); }
void NeuronBase::unPublish(COLLAB_MSG m) { CoUnPublish(m); }
CoValue NeuronBase::getValue(COLLAB_MSG m) { return CoGetValue(m); }
CoValue NeuronBase::getValue(COLLAB_MSG m, int index) { return CoGetValue(m, index); }
double NeuronBase::getDouble(COLLAB_MSG m) { return CoGetDouble(m); }
double NeuronBase::getDouble(COLLAB_MSG m, int index) { return CoGetDouble(m, index); }
// The bool is the bus call's own result, handed on to the owner.
bool NeuronBase::putValue(COLLAB_MSG m, CoValue v) { return CoPutValue(m, v); }
bool NeuronBase::putValue(COLLAB_MSG m, CoValue v, int index) { return CoPutValue(m, v, index); }
// Doubles go through their own Co calls and are not turned into a CoValue here.
bool NeuronBase::putDouble(COLLAB_MSG m, double d) { return CoPutDouble(m, d); }
bool NeuronBase::putDouble(COLLAB_MSG m, double d, int index) { return CoPutDouble(m, d, index); }
