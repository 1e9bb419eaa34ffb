// Target and action of the kit's controls: a target is any object handle
// (kept alive while set), an action a callable that is handed the target.
#pragma once

#include <functional>
#include <memory>

using ZQTarget = std::shared_ptr<void>;
