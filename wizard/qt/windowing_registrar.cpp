// Hands the windows to the application object while the wizard library
// loads. Only the library takes this file in (whole), after its core, so the
// application object's globals already exist when it runs; tests construct
// their own runner and dialogs instead.
#include "wizard/core/library_entry.h"
#include "wizard/qt/qt_windowing.h"

namespace tesmond::qt {
namespace {

QtFrameRunner g_frameRunner;
QtUserDialogs g_userDialogs;

struct Registrar {
  Registrar() { RegisterWindowing(&g_frameRunner, &g_userDialogs); }
} g_registrar;

}  // namespace
}  // namespace tesmond::qt
