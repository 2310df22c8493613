// How a worker thread hands something to the window thread: the call is
// queued there and runs later in the window thread's loop, the way a posted
// window message did. A poster drops calls whose window has gone.
#pragma once

#include <functional>

namespace tesmond {

using UiCall = std::function<void()>;
using UiPoster = std::function<void(UiCall call)>;

}  // namespace tesmond
