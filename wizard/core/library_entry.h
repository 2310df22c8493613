// The wizard library's one application object, behind the exports of
// tesmond_exports.h, and where the windowing layer plugs its frame and
// dialogs in (once, while the library loads, before any export is called).
#pragma once

#include "wizard/core/frame_runner.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/core/user_dialogs.h"

namespace tesmond {

CTesmondApp& TheApp();

// Either may be null (none). Not while a run is going on.
void RegisterWindowing(IFrameRunner* frame, IUserDialogs* dialogs);

}  // namespace tesmond
