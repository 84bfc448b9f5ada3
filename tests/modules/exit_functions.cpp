// Exit functions that a module may export for its entry routine to find.
// Each records its call, with the instance handle it was given, in the
// tests' own library.
#include "exit_calls.h"
#include "orbiter_api.h"

#if defined(WITH_EXIT_MODULE)
MODULE_EXPORT void ExitModule(HINSTANCE instance) { recordExitCall("ExitModule", instance); }
#endif

#if defined(WITH_OPC_DLL_EXIT)
MODULE_EXPORT void opcDLLExit(HINSTANCE instance) { recordExitCall("opcDLLExit", instance); }
#endif
