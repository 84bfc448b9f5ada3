// The functions every vessel module exports under their plain names, which
// the host looks up, in this order, when it loads a module. This is the one
// list: the loader layers' tables are made from it, and the build reads it
// for the linker's export lists (cmake/VesselModule.cmake).
#pragma once

#define VESSEL_MODULE_EXPORTS(X) \
    X(ovcInit)                   \
    X(ovcExit)                   \
    X(ModuleDate)                \
    X(GetModuleVersion)
