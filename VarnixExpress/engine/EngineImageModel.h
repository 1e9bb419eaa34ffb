// The image model the engine object creates with its dictionary and owns.
//
// The engine needs of its model only what the model base gives: creation
// with the engine's bus, deletion through the virtual destructor, and the
// start, stop and synchronise requests it hears on the bus. The full engine
// model (image scheduling and the scanner model on one model base) installs
// its own factory here; until then, and whenever the factory is reset, the
// engine runs the model base itself: the pipe thread with its two queues.
#pragma once

#include "VarnixExpress/foundation/Collaboration.h"

class CImageModelBase;

// Makes a model for the dictionary; null when it cannot be allocated. May
// throw what the model's constructor throws.
using EngineImageModelFactory = CImageModelBase* (*)(cCollaborationDictionary* dict);

// Installs `factory` (null: the model base) and returns the one it replaces.
EngineImageModelFactory SetEngineImageModelFactory(EngineImageModelFactory factory);

// The model of a new engine, from the installed factory.
CImageModelBase* CreateEngineImageModel(cCollaborationDictionary* dict);
